// The block-device size requests of the console's kernel (include/linux/fs.h of 2.4.26).
#pragma once

// _IO(0x12, 96): the size in 512-byte sectors, an unsigned long.
#define BLKGETSIZE 0x1260
// _IOR(0x12, 114, size_t): the size in bytes, a 64-bit number; the size field of the
// request holds sizeof(size_t), 4 on the console.
#define BLKGETSIZE64 0x80041272
