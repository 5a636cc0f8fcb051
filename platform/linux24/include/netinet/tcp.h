/*
 * Gives the socket option that turns off Nagle's delaying of small TCP segments.
 */
#pragma once
#define TCP_NODELAY 1
