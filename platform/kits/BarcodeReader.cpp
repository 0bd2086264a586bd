/*
 * Runs one thread per start() that takes frames, scans them and posts the results to the main run
 * loop, where the delegate is called. The crop, the interval, the stop flag and the waiting frame
 * pass between the two threads under mutex_. Work posted by a run carries its run number and calls
 * the delegate only if run_ still has that number. stop() ends the loop, joins the thread and then
 * closes the source.
 */
#include "platform/kits/BarcodeReader.h"

#include "platform/foundation/Log.h"

#include <pthread.h>

#include <chrono>
#include <exception>

namespace kits {

namespace {
// Seconds the loop may sit in nextFrame(); stop() cannot wake it there, so its join can take about
// this long.
constexpr double kFrameWait = 0.2;
}  // namespace

BarcodeReader::BarcodeReader(std::unique_ptr<FrameSource> source) : source_(std::move(source)) {}

BarcodeReader::~BarcodeReader() { stop(); }

ScanCrop BarcodeReader::scanCrop() const {
    std::lock_guard lock(mutex_);
    return crop_;
}

void BarcodeReader::setScanCrop(const ScanCrop& crop) {
    std::lock_guard lock(mutex_);
    crop_ = crop;
}

void BarcodeReader::setFrameInterval(double seconds) {
    std::lock_guard lock(mutex_);
    // Negative and NaN values fail the comparison and become 0, which means no pause between
    // frames.
    frameInterval_ = seconds > 0 ? seconds : 0;
}

bool BarcodeReader::start() {
    if (isRunning()) return true;
    if (!source_ || !source_->open()) return false;
    {
        std::lock_guard lock(mutex_);
        stopping_ = false;
        unshown_.reset();
    }
    const uint64_t run = ++run_;
    thread_ = std::thread([this, run] { readLoop(run); });
    return true;
}

void BarcodeReader::stop() {
    if (!isRunning()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        unshown_.reset();
    }
    wake_.notify_all();
    // Joining comes before close(), so the source is never closed while the thread is still inside
    // nextFrame().
    thread_.join();
    source_->close();
    // What the finished run posted and the loop has not run yet is dropped.
    ++run_;
}

void BarcodeReader::readLoop(uint64_t run) {
    pthread_setname_np(pthread_self(), "barcodeReader");
    // An exception leaving a thread's function would end the process through std::terminate.
    try {
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (stopping_) break;
            }
            std::optional<GreyFrame> taken = source_->nextFrame(kFrameWait);
            ScanCrop crop;
            double interval;
            {
                std::lock_guard lock(mutex_);
                crop = crop_;
                interval = frameInterval_;
            }
            if (taken) {
                ++framesTaken_;
                auto frame = std::make_shared<const GreyFrame>(std::move(*taken));
                std::vector<std::string> symbols = scanBarcodes(*frame, crop);
                bool postShow = false;
                {
                    std::lock_guard lock(mutex_);
                    // Checked under the lock in which stop() sets the flag and drops unshown_, so
                    // a frame scanned during a stop is not stored afterwards.
                    if (stopping_) break;
                    unshown_ = frame;
                    // If three frames come before the main loop runs, the first posts a showing,
                    // the next two just replace unshown_, and the showing delivers the third.
                    postShow = !showPosted_;
                    showPosted_ = true;
                }
                foundation::RunLoop& main = foundation::RunLoop::main();
                if (postShow) main.post(token_, [this, run] { showFrame(run); });
                if (!symbols.empty()) {
                    main.post(token_, [this, run, symbols = std::move(symbols), frame] {
                        if (run != run_.load() || delegate_ == nullptr) return;
                        delegate_->barcodeReaderDidReadSymbols(*this, symbols, frame);
                    });
                }
            }
            std::unique_lock lock(mutex_);
            // The pause starts after the scan: a 30 ms scan and a 1/15 s interval give a frame
            // about every 97 ms.
            wake_.wait_for(lock, std::chrono::duration<double>(interval), [this] { return stopping_; });
            if (stopping_) break;
        }
    } catch (const std::exception& error) {
        LUMORA_LOG("barcode reader stopped: %s", error.what());
    } catch (...) {
        LUMORA_LOG("barcode reader stopped");
    }
}

void BarcodeReader::showFrame(uint64_t run) {
    std::shared_ptr<const GreyFrame> frame;
    {
        std::lock_guard lock(mutex_);
        frame = std::move(unshown_);
        unshown_.reset();
        // Cleared for an outdated run too; otherwise no later frame would post a showing.
        showPosted_ = false;
    }
    if (run != run_.load() || delegate_ == nullptr || !frame) return;
    delegate_->barcodeReaderDidShowFrame(*this, frame);
}

}  // namespace kits
