// One message of a combined I2C transfer, laid out as the console's kernel reads it
// (include/linux/i2c.h of 2.4.26: address, flags, length, buffer).
#pragma once

#include <linux/types.h>

struct i2c_msg {
    __u16 addr;
    __u16 flags;
    __u16 len;
    __u8* buf;
};

#define I2C_M_TEN 0x0010
#define I2C_M_RD 0x0001
