// EnemyKinds.h: the enemy record of MyGame::Enemies, its fields and the kinds in its first field.
// A stomp or a shell changes a record's kind in place, so the kinds are arranged in bands: live
// walkers, then what a stomp leaves, then knocked-out walkers at their kind plus EnemyKnockedOut.
#pragma once

// Fields of one record (EnemyFields floats from Enemies[k * EnemyFields]).
enum EnemyField : int {
    EType = 0,
    ECol = 1,         // ring position in columns, 0 up to RingColumns
    EHeight = 2,      // 0 on the ground line, negative above it, in 8-unit steps
    ESpeed = 3,       // columns per 60 Hz frame times two; the sign is the walking direction
    EFall = 4,        // added to the height every update, positive downward
    EAnim = 5,        // walking phase, 0 up to EnemyWalkSteps
    ESpin = 6,        // degrees added to the rotation every update
    EGround = 7,      // 2 while a solid column carries the enemy, counting down
    EScreenX = 8,     // where it was drawn in its last update
    ERot = 9,         // degrees; a lit bomb's fuse count instead
    EnemyFields = 10,
};

enum EnemyKind : int {
    EnemyFree = 0,
    EnemyWalker = 1,        // knocked out when stomped
    EnemyShellWalker = 2,   // leaves a shell when stomped
    EnemyBombWalker = 3,    // leaves a lit bomb when stomped
    EnemyLiveLast = 9,      // kinds from EnemyWalker to here walk, hurt and can be stomped
    EnemyShell = 12,        // slides away from the player, knocking over walkers
    EnemyLitBomb = 13,      // stays put and blasts when its fuse runs out
    EnemyCarriedLast = 19,  // kinds up to here are carried by the ground
    EnemyKnockedOut = 20,   // added to a walker's kind: it falls through the ground
};

const int EnemyWalkSteps = 6;   // frames of every walk cycle
