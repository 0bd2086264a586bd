/*
 * Keeps the address, title and frame given at construction and applies the title at load. Both
 * room login results are passed on to LMHallRoomEntry with this screen as the one that asked, so
 * the handling is not repeated here.
 */
#include "account/MYWebViewController.h"

#include "hall/LMHallRoomEntry.h"

MYWebViewController::MYWebViewController(std::string urlString, std::string title, const ui::Rect& frame)
    : urlString_(std::move(urlString)), title_(std::move(title)), frame_(frame) {}

MYWebViewController::~MYWebViewController() = default;

void MYWebViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    setTitle(title_);
}

void MYWebViewController::OnLoginRoomSucc() { LMHallRoomEntry::OnLoginRoomSucc(*this); }

void MYWebViewController::OnLoginRoomFailed(int code, const std::optional<std::string>& error) {
    LMHallRoomEntry::OnLoginRoomFailed(*this, code, error);
}
