// The console's sound device, /dev/dsp (OSS): the requests and formats its kernel takes.
#pragma once

// From the top, a request packs the direction, argument size, group and number: 0xc0045002 passes
// 4 bytes both ways, group 0x50, number 2.
#define SNDCTL_DSP_RESET 0x00005000
#define SNDCTL_DSP_SYNC 0x00005001
#define SNDCTL_DSP_SPEED 0xc0045002
#define SNDCTL_DSP_STEREO 0xc0045003
#define SNDCTL_DSP_GETBLKSIZE 0xc0045004
#define SNDCTL_DSP_SETFMT 0xc0045005
#define SNDCTL_DSP_CHANNELS 0xc0045006
// The argument holds the fragment count in its upper 16 bits and the base-2 logarithm of the
// fragment size in its lower: 0x0004000a asks for 4 fragments of 1024 bytes.
#define SNDCTL_DSP_SETFRAGMENT 0xc004500a
#define SNDCTL_DSP_GETFMTS 0x8004500b
#define SNDCTL_DSP_GETOSPACE 0x8010500c
#define SNDCTL_DSP_GETISPACE 0x8010500d
#define SNDCTL_DSP_GETCAPS 0x8004500f
#define SNDCTL_DSP_SETTRIGGER 0x40045010
#define SNDCTL_DSP_GETOPTR 0x800c5012
#define SOUND_MIXER_WRITE_PCM 0xc0044d04
#define SOUND_MIXER_WRITE_VOLUME 0xc0044d00

#define AFMT_QUERY 0x00000000
#define AFMT_U8 0x00000008
#define AFMT_S16_LE 0x00000010
#define AFMT_S16_BE 0x00000020
#define AFMT_S8 0x00000040
#define AFMT_U16_LE 0x00000080
#define AFMT_U16_BE 0x00000100

#define DSP_CAP_TRIGGER 0x00001000
#define DSP_CAP_MMAP 0x00002000
#define PCM_ENABLE_INPUT 0x00000001
#define PCM_ENABLE_OUTPUT 0x00000002

// Three ints make the 12 bytes (0x00c) encoded in SNDCTL_DSP_GETOPTR.
typedef struct count_info {
    int bytes;
    int blocks;
    int ptr;
} count_info;

// Four ints make the 16 bytes (0x010) encoded in SNDCTL_DSP_GETOSPACE and SNDCTL_DSP_GETISPACE.
typedef struct audio_buf_info {
    int fragments;
    int fragstotal;
    int fragsize;
    int bytes;
} audio_buf_info;
