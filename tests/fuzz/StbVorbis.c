/* StbVorbis.c: the Ogg decoder compiled into the fuzz targets from the packaged header, so that
   the sanitizers and libFuzzer's coverage reach inside it; the packaged library is not built so. */
#include <stb/stb_vorbis.h>
