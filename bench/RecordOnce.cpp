// RecordOnce.cpp: one frame of 16,666 sprite records, for counting instructions with callgrind:
//   valgrind --tool=callgrind --toggle-collect='BenchScene::RecordSprites*' build/bench/bench_RecordOnce
#include "BenchScene.h"

#include "ZARN_glfw3.h"

#include <cstdio>

int main()
{
    if (!BenchScene::Start(false)) return 1;
    BenchScene::RecordSprites(ZARNSys::DrawCapacity);
    printf("recorded %d records\n", ASys.DrawTo);
    return ASys.DrawTo == ZARNSys::DrawCapacity ? 0 : 1;
}
