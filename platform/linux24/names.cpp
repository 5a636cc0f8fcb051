// getaddrinfo for IPv4 without a resolver: a dotted address, or a name of /etc/hosts
// (its first IPv4 line naming it). A missing node is the loopback address, or with
// AI_PASSIVE every address; a service must be a port number.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

namespace {

// One result and its address, freed as one block.
struct Result {
    struct addrinfo info;
    struct sockaddr_in address;
};

// The address /etc/hosts gives `name`, if it names it on a line of IPv4.
bool from_hosts(const char* name, struct in_addr* out, const char* hosts_file) {
    FILE* hosts = fopen(hosts_file, "r");
    if (hosts == nullptr) return false;
    char line[512];
    bool found = false;
    while (!found && fgets(line, sizeof line, hosts) != nullptr) {
        if (char* comment = strchr(line, '#')) *comment = '\0';
        char* rest = nullptr;
        const char* address = strtok_r(line, " \t\r\n", &rest);
        struct in_addr a;
        if (address == nullptr || inet_aton(address, &a) == 0) continue;
        while (const char* alias = strtok_r(nullptr, " \t\r\n", &rest)) {
            if (strcasecmp(alias, name) == 0) {
                *out = a;
                found = true;
                break;
            }
        }
    }
    fclose(hosts);
    return found;
}

}  // namespace

extern "C" {

int linux24_getaddrinfo_from(const char* node, const char* service, const struct addrinfo* hints,
                             struct addrinfo** result, const char* hosts_file) {
    *result = nullptr;
    const int family = hints ? hints->ai_family : AF_UNSPEC;
    const int flags = hints ? hints->ai_flags : 0;
    if (family != AF_UNSPEC && family != AF_INET) return EAI_FAMILY;
    if (flags & ~(AI_PASSIVE | AI_NUMERICHOST)) return EAI_BADFLAGS;
    if (node == nullptr && service == nullptr) return EAI_NONAME;

    unsigned long port = 0;
    if (service != nullptr) {
        char* end = nullptr;
        port = strtoul(service, &end, 10);
        if (*service == '\0' || *end != '\0' || port > 65535) return EAI_SERVICE;
    }
    struct in_addr host;
    if (node == nullptr) {
        host.s_addr = htonl((flags & AI_PASSIVE) ? INADDR_ANY : INADDR_LOOPBACK);
    } else if (inet_aton(node, &host) == 0) {
        if ((flags & AI_NUMERICHOST) || !from_hosts(node, &host, hosts_file)) return EAI_NONAME;
    }

    auto* r = static_cast<Result*>(calloc(1, sizeof(Result)));
    if (r == nullptr) return EAI_MEMORY;
    r->address.sin_family = AF_INET;
    r->address.sin_port = htons(static_cast<uint16_t>(port));
    r->address.sin_addr = host;
    r->info.ai_family = AF_INET;
    r->info.ai_socktype = hints ? hints->ai_socktype : 0;
    r->info.ai_protocol = hints ? hints->ai_protocol : 0;
    r->info.ai_addrlen = sizeof r->address;
    r->info.ai_addr = reinterpret_cast<struct sockaddr*>(&r->address);
    *result = &r->info;
    return 0;
}

int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                struct addrinfo** result) {
    return linux24_getaddrinfo_from(node, service, hints, result, "/etc/hosts");
}

void freeaddrinfo(struct addrinfo* list) {
    while (list != nullptr) {
        struct addrinfo* next = list->ai_next;
        free(list);  // the result begins its block
        list = next;
    }
}

const char* gai_strerror(int error) {
    switch (error) {
        case 0:
            return "Success";
        case EAI_BADFLAGS:
            return "Bad value for ai_flags";
        case EAI_NONAME:
            return "Name or service not known";
        case EAI_FAMILY:
            return "ai_family not supported";
        case EAI_SERVICE:
            return "Servname not supported for ai_socktype";
        case EAI_MEMORY:
            return "Memory allocation failure";
        default:
            return "Unknown error";
    }
}

}  // extern "C"
