/*
 * Keeps the one shared links object behind a mutex: install swaps it, or puts back a do-nothing
 * one for null, and current returns a counted reference that outlives a later swap.
 */
#include "LumoraModel/services/LMAccountLinks.h"

#include <mutex>

namespace {

std::mutex& linksMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<LMAccountLinks>& installedLinks() {
    static std::shared_ptr<LMAccountLinks> links = std::make_shared<LMAccountLinks>();
    return links;
}

}  // namespace

std::shared_ptr<LMAccountLinks> LMAccountLinks::current() {
    std::lock_guard<std::mutex> lock(linksMutex());
    return installedLinks();
}

void LMAccountLinks::install(std::shared_ptr<LMAccountLinks> links) {
    std::lock_guard<std::mutex> lock(linksMutex());
    installedLinks() = links ? std::move(links) : std::make_shared<LMAccountLinks>();
}
