// The I2C device interface's combined transfer (include/linux/i2c-dev.h of 2.4.26).
#pragma once

#include <linux/i2c.h>
#include <linux/types.h>

#define I2C_SLAVE 0x0703
#define I2C_RDWR 0x0707

struct i2c_rdwr_ioctl_data {
    struct i2c_msg* msgs;
    __u32 nmsgs;
};
