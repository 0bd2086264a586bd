// The camera barcode reader: a thread takes frames from a source, shows each one and
// scans it inside the scan crop; what it finds reaches the delegate on the main run loop.
//
//   kits::BarcodeReader reader(std::make_unique<kits::ImageFileFrameSource>(files));
//   reader.setDelegate(&screen);
//   reader.setScanCrop({0.1, 0.08, 0.78, 0.73});
//   reader.start();          // main thread
//   ...                      // screen.barcodeReaderDidReadSymbols(reader, {"text"}, frame)
//   reader.stop();           // joins the thread; nothing of that run is delivered after it
//
// Zoom is recorded only (the frames are used as they come). Main thread for every call;
// the delegate is not owned and is called only while set and only for the current run.
#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/kits/BarcodeScanner.h"
#include "platform/kits/CameraFrames.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kits {

class BarcodeReader;

class BarcodeReaderDelegate {
public:
    virtual ~BarcodeReaderDelegate() = default;
    // The newest frame of the camera (frames that came while one waited are skipped).
    virtual void barcodeReaderDidShowFrame(BarcodeReader& /*reader*/, const std::shared_ptr<const GreyFrame>& /*frame*/) {
    }
    // The texts of the symbols of one frame (never empty), and that frame.
    virtual void barcodeReaderDidReadSymbols(BarcodeReader& reader, const std::vector<std::string>& symbols,
                                             const std::shared_ptr<const GreyFrame>& frame) = 0;
};

class BarcodeReader {
public:
    // Frames per second the reader asks of its source, at most.
    static constexpr double kDefaultFrameInterval = 1.0 / 15;

    explicit BarcodeReader(std::unique_ptr<FrameSource> source);
    ~BarcodeReader();
    BarcodeReader(const BarcodeReader&) = delete;
    BarcodeReader& operator=(const BarcodeReader&) = delete;

    BarcodeReaderDelegate* delegate() const { return delegate_; }
    void setDelegate(BarcodeReaderDelegate* delegate) { delegate_ = delegate; }

    ScanCrop scanCrop() const;
    void setScanCrop(const ScanCrop& crop);
    double zoom() const { return zoom_; }
    void setZoom(double zoom) { zoom_ = zoom; }
    void setFrameInterval(double seconds);

    // Opens the source and starts the thread; false when the source does not open.
    // Starting a running reader does nothing.
    bool start();
    void stop();
    bool isRunning() const { return thread_.joinable(); }

    // Frames taken from the source and runs started, since this reader was made.
    uint64_t framesTaken() const { return framesTaken_.load(); }
    uint64_t runs() const { return run_.load(); }

private:
    void readLoop(uint64_t run);
    void showFrame(uint64_t run);

    std::unique_ptr<FrameSource> source_;
    BarcodeReaderDelegate* delegate_ = nullptr;
    double zoom_ = 1;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    ScanCrop crop_;
    double frameInterval_ = kDefaultFrameInterval;
    bool stopping_ = false;
    // The newest frame not yet shown, and whether a showing is posted.
    std::shared_ptr<const GreyFrame> unshown_;
    bool showPosted_ = false;

    std::atomic<uint64_t> run_{0};
    std::atomic<uint64_t> framesTaken_{0};
    std::thread thread_;
    foundation::OwnerToken token_;
};

}  // namespace kits
