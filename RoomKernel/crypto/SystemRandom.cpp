/*
 * Fills a buffer from getrandom, looping because a call can return fewer bytes than requested or
 * be interrupted by a signal before delivering any.
 */
#include "RoomKernel/crypto/SystemRandom.h"

#include <cerrno>
#include <cstdint>
#include <sys/random.h>

bool SystemRandom(void* out, size_t length) {
    uint8_t* bytes = static_cast<uint8_t*>(out);
    while (length > 0) {
        const ssize_t got = getrandom(bytes, length, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += got;
        length -= size_t(got);
    }
    return true;
}
