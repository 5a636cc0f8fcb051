// Dotted-quad addresses.
#pragma once

#include <netinet/in.h>

#ifdef __cplusplus
extern "C" {
#endif
in_addr_t inet_addr(const char* text);
// Returns 0 for text that is no address; getaddrinfo then tries /etc/hosts, unless AI_NUMERICHOST
// is set.
int inet_aton(const char* text, struct in_addr* out);
char* inet_ntoa(struct in_addr address);
#ifdef __cplusplus
}
#endif
