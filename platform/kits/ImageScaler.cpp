/*
 * Holds the process-wide scaler behind a mutex. current() hands out a shared pointer copied under
 * the lock, so a caller's scaler stays alive even when install() replaces it meanwhile.
 */
#include "platform/kits/ImageScaler.h"

#include <mutex>

namespace kits {

namespace {

std::mutex& scalerMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<ImageScaler>& installedScaler() {
    static std::shared_ptr<ImageScaler> scaler;
    return scaler;
}

}  // namespace

std::shared_ptr<ImageScaler> ImageScaler::current() {
    std::lock_guard<std::mutex> lock(scalerMutex());
    return installedScaler();
}

void ImageScaler::install(std::shared_ptr<ImageScaler> scaler) {
    std::lock_guard<std::mutex> lock(scalerMutex());
    installedScaler() = std::move(scaler);
}

}  // namespace kits
