// QR-code login: a logged-in member confirms a login of the same account elsewhere by
// scanning the code shown there. A code is taken only when it is a URL of the passport
// service (same scheme, host and port); the account manager then calls it with the
// member's id and password. A green line sweeps the window while the reader runs; after
// each read the reader restarts 2.0 s later and the sweep 2.2 s later. A code whose login
// was confirmed is not sent again when the restarted reader reads it once more (the service
// takes a code once: a second confirmation would be told as a failed login). Main thread.
#pragma once

#include "account/login/LMBarcodeReaderView.h"
#include "screenbase/LMHallBaseViewController.h"

#include <memory>
#include <string>

class LMSweepQRViewController : public LMHallBaseViewController, public LMBarcodeReaderViewDelegate {
public:
    static constexpr int kScanLineTag = 5000;
    static constexpr int kStartCoverTag = 5001;
    static constexpr double kSweepSeconds = 5.0;
    static constexpr double kReaderRestart = 2.0;
    static constexpr double kSweepRestart = 2.2;
    static constexpr double kZoom = 1.5;

    LMSweepQRViewController();
    ~LMSweepQRViewController() override;

    LMBarcodeReaderView* readerView() const { return readerView_.get(); }
    ui::View* cameraSim() const { return nullptr; }
    const std::string& result() const { return result_; }

    // Whether a scanned text is a login code of the passport service.
    static bool isPassportCode(const std::string& text);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void scanStart();
    void scanStop();
    void scanShow();
    void scanHidden();

    void readerViewDidReadSymbols(LMBarcodeReaderView& readerView, const std::vector<std::string>& symbols,
                                  const ui::ImagePtr& image) override;
    void OnSubmitQRLoginResult(const std::optional<foundation::Json>& answer) override;

private:
    ui::View* scanLine() const;

    std::shared_ptr<LMBarcodeReaderView> readerView_;
    std::string result_;
    // The code sent last, and the one whose login the service confirmed.
    std::string sentCode_;
    std::string confirmedCode_;
    foundation::OwnerToken token_;
};
