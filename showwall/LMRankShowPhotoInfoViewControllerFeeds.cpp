// The space screen's feeds: pages of photos, dynamics and visitors, the load-more footer,
// details, praises and visitor taps.
#include "showwall/LMRankShowPhotoInfoViewController.h"

#include "screenbase/LMLocalized.h"
#include "widgets/WebImageLoader.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Image.h"

#include <cstdio>

namespace {

// Judges a reply by its "code" field alone. praiseResult asks this before reading "msg", because a
// failed reply carries a message there and a successful one the new count.
bool pageReplySucceeded(const foundation::Json& reply) {
    return foundation::json::stringValue(reply, "code") == LMOtherWebClientManager::kSuccessCode;
}

}  // namespace

// Asks for the page after what is already loaded: the list's length goes out as the start, so 24
// loaded photos lead to a request for 24 more from 24. This holds only while the lists grow by
// whole appended replies. A tab outside 0 to 2 sends nothing.
void LMRankShowPhotoInfoViewController::requestPage(int tab) {
    auto& other = LMOtherWebClientManager::defaultWebClient();
    // The web client is shared, so the screen names itself delegate before each request; otherwise
    // the reply could go to another screen that set itself since.
    other.setDelegate(this);
    const std::string& uid = photoUserItem_->space_uid;
    switch (tab) {
    case 0: other.getSpaceUserPhoto(uid, static_cast<int>(photoArray_.size()), kPhotoPage); break;
    case 1: other.getSpaceUserMessageContent(me(), uid, static_cast<int>(personalArray_.size()), kDynamicPage); break;
    case 2: other.getSpaceUserRecent(uid, static_cast<int>(lastUserArray_.size()), kVisitorPage); break;
    default: break;
    }
}

void LMRankShowPhotoInfoViewController::placeFooter(bool shown) {
    if (!refreshFootView_ || !tableView_) return;
    // The footer sits right under the rows, so callers reload the table first; a height read
    // before the reload would put it over the new rows or too far down.
    if (shown) refreshFootView_->setFrame(ui::Rect(0, tableView_->contentSize().height, 320, 650));
    refreshFootView_->setHidden(!shown);
}

// Each tab keeps its own list, so switching back to a filled one redraws it without a request. An
// empty list counts as not loaded and is asked for on each visit. Tapping the tab already in front
// does nothing.
void LMRankShowPhotoInfoViewController::selectedSegmentIndex(int index) {
    if (index == currentSegmentIndex_ || index < 0 || index > 2) return;
    // Takes down the loading view of the tab being left; the branch for an empty list puts up its
    // own.
    removeLoadViewWithTitleEXT();
    currentSegmentIndex_ = index;
    LMOtherWebClientManager::defaultWebClient().setDelegate(this);
    const size_t count = index == 0 ? photoArray_.size() : index == 1 ? personalArray_.size() : lastUserArray_.size();
    if (count == 0) {
        addLoadViewEXT(LMLocalizedString("NETWORK_LOADING_NOW", "正在加载..."));
        requestPage(index);
        tableView_->reloadData();
        placeFooter(false);
        return;
    }
    tableView_->reloadData();
    // A length that is a whole number of pages means the last page was full and more may follow:
    // 48 photos show the footer, 50 leave a remainder of 2 and hide it. pageSize must not return 0
    // here, as it is the divisor.
    placeFooter(count % static_cast<size_t>(pageSize(index)) == 0);
}

// Ends the load a second after a page arrives. The work is filed under a name so that the next
// load-more can cancel it while it is pending.
void LMRankShowPhotoInfoViewController::scheduleLoadingEnd() {
    foundation::RunLoop::main().schedule(token_, "doneLoadingMore", kLoadingEndDelay, [this] { doneLoadingMore(); });
}

void LMRankShowPhotoInfoViewController::doneLoadingMore() {
    // Cleared before the footer is told, since the footer learns through
    // loadMoreTableFooterDataSourceIsLoading whether a load is still running.
    reloading1_ = false;
    if (refreshFootView_ && tableView_) refreshFootView_->loadMoreScrollViewDataSourceDidFinishedLoading(*tableView_);
}

// Common to the three feeds, and called once a page is accepted as belonging to the space shown,
// even if its tab is no longer in front.
void LMRankShowPhotoInfoViewController::pageArrived(int /*tab*/) {
    removeLoadViewWithTitleEXT();
    scheduleLoadingEnd();
}

void LMRankShowPhotoInfoViewController::OnGetSpaceUserPhotoForRequest(const Photos& photos,
                                                                      const LMSpacePageRequest& asked) {
    // A page asked for a space no longer shown.
    if (asked.ownerId != photoUserItem_->space_uid) return;
    pageArrived(0);
    // Appended even when another tab is showing, so selectedSegmentIndex later finds the rows and
    // needs no request. Only the redraw and the footer depend on the tab in front.
    photoArray_.insert(photoArray_.end(), photos.begin(), photos.end());
    if (currentSegmentIndex_ != 0) return;
    tableView_->reloadData();
    // A full page suggests another one: 24 photos keep the footer, 23 hide it. If the total is an
    // exact multiple, one more request brings an empty page, and that hides it.
    placeFooter(photos.size() >= static_cast<size_t>(kPhotoPage));
}

void LMRankShowPhotoInfoViewController::OnGetSpaceUserMessageContentForRequest(const Dynamics& dynamics,
                                                                               const LMSpacePageRequest& asked) {
    // Compares the owner the page was asked for, not anything in the entries, so even an empty
    // page from the previous space is recognised.
    if (asked.ownerId != photoUserItem_->space_uid) return;
    pageArrived(1);
    personalArray_.insert(personalArray_.end(), dynamics.begin(), dynamics.end());
    if (currentSegmentIndex_ != 1) return;
    tableView_->reloadData();
    placeFooter(dynamics.size() >= static_cast<size_t>(kDynamicPage));
}

void LMRankShowPhotoInfoViewController::OnGetSpaceUserRectionForRequest(const Users& visitors,
                                                                        const LMSpacePageRequest& asked) {
    if (asked.ownerId != photoUserItem_->space_uid) return;
    pageArrived(2);
    lastUserArray_.insert(lastUserArray_.end(), visitors.begin(), visitors.end());
    if (currentSegmentIndex_ != 2) return;
    tableView_->reloadData();
    // Judged by this page alone, not the whole list: 30 visitors keep the footer, 29 hide it.
    placeFooter(visitors.size() >= static_cast<size_t>(kVisitorPage));
}

// With no network it returns before the loading flag is set, so nothing is left waiting for a
// reply.
void LMRankShowPhotoInfoViewController::loadMoreTableFooterDidTriggerLoad(LMLoadMoreTableFooterView&) {
    if (showNoNetworkView()) {
        addTipView(LMLocalizedString("ERROR_NETWORK_SET_NETWORK", "无法连接网络，请配置您的网络重新尝试！"));
        return;
    }
    // The end still pending from an earlier page must not end this load-more.
    foundation::RunLoop::main().cancel(token_, "doneLoadingMore");
    reloading1_ = true;
    LUMORA_LOG("加载更多数据");
    requestPage(currentSegmentIndex_);
}

// --- Cells ------------------------------------------------------------------------------------------------------

std::shared_ptr<ui::TableViewCell> LMRankShowPhotoInfoViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
    // The first two sections have one cell each, held by the screen and not taken from the reuse
    // queue. Only section 2 changes with the tab.
    if (indexPath.section == 0) return mainCell_;
    if (indexPath.section == 1) return headerCell_;
    const int row = indexPath.row;
    char identifier[48];
    switch (currentSegmentIndex_) {
    case 0: {
        // Row, cell kind and section form the identifier: row 3 of section 2 gives
        // "3ImageViewCell12". A cell is thus reused only for the same row of the same tab, and the
        // cast finds its expected type. Two ints of at most 11 characters, 14 fixed ones and the
        // terminator make 37, within the 48 bytes.
        std::snprintf(identifier, sizeof identifier, "%dImageViewCell1%d", row, indexPath.section);
        auto cell = std::dynamic_pointer_cast<LMRankShowPhotoInfo1Cell>(tableView.dequeueReusableCellWithIdentifier(identifier));
        if (!cell) {
            cell = std::make_shared<LMRankShowPhotoInfo1Cell>(ui::TableViewCellStyle::Default, identifier);
            cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        }
        cell->setDelegate(this);
        for (int k = 0; k < 3; ++k) {
            ui::Button& button = cell->photoButton(k);
            // Hidden first because a reused cell may still show earlier photos. Row 2 covers
            // indexes 6 to 8, so with 8 photos its third button stays hidden.
            button.setHidden(true);
            const size_t index = static_cast<size_t>(3 * row + k);
            if (index >= photoArray_.size()) continue;
            WebImageLoader::shared().setBackgroundImage(button, photoArray_[index]->photo_path,
                                                        ui::Image::named("photo_cellone1_bg.png"));
            // The tag is the photo's index in the whole list, not its column in the row.
            button.setTag(static_cast<int>(index));
            button.setHidden(false);
        }
        return cell;
    }
    case 1: {
        std::snprintf(identifier, sizeof identifier, "%dImageViewCell2%d", row, indexPath.section);
        // A row past the end gets a plain empty cell in place of a read outside the list.
        if (static_cast<size_t>(row) >= personalArray_.size())
            return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, identifier);
        const auto& entry = personalArray_[static_cast<size_t>(row)];
        auto cell = std::dynamic_pointer_cast<LMRankShowPhotoInfo2Cell>(tableView.dequeueReusableCellWithIdentifier(identifier));
        // A cell kept from another entry is built again for this one.
        if (!cell || cell->item() != entry) {
            cell = std::make_shared<LMRankShowPhotoInfo2Cell>(ui::TableViewCellStyle::Default, identifier, entry);
            // Gray only for type 1, the one kind that tableViewWillSelectRowAtIndexPath lets be
            // selected.
            cell->setSelectionStyle(entry->dinamic_type == 1 ? ui::TableViewCellSelectionStyle::Gray
                                                             : ui::TableViewCellSelectionStyle::None);
        }
        cell->setDelegate(this);
        cell->updateInfoLabelString(*entry, photoUserItem_->space_nick);
        // Other kinds show just the info label; the avatar and the buttons are set up for diaries
        // and photo dynamics only.
        if (entry->dinamic_type != 1 && entry->dinamic_type != LMPhtotDynamicsItem::kPhotoDynamic) return cell;
        // Needed for a kept cell too: praiseResult changes the entry in place, so the pointer
        // still matches, the cell is not rebuilt, and the new count reaches it here.
        cell->updateItem(*entry);
        cell->setCellIndexPath(indexPath);
        WebImageLoader::shared().setImage(cell->phtotImageView(), photoUserItem_->space_acatar,
                                          ui::Image::named("photo_cellone2_bg.png"));
        for (ui::Button* button : {cell->cnumButton(), cell->pnumButton()}) {
            if (!button) continue;
            button->setTag(row);
            // A kept cell still has the handlers from its last pass; without removing them, each
            // reload would add another and one tap would act several times.
            button->removeTarget(this, ui::kControlEventTouchUpInside);
        }
        if (ui::Button* comments = cell->cnumButton()) {
            comments->addTarget(
                this, [this](ui::Control& sender, const ui::Event*) { commentButtonClick(sender.tag()); },
                ui::kControlEventTouchUpInside);
        }
        if (ui::Button* praise = cell->pnumButton()) {
            praise->addTarget(
                this, [this](ui::Control& sender, const ui::Event*) { praiseButtonClick(sender.tag()); },
                ui::kControlEventTouchUpInside);
        }
        return cell;
    }
    default: {
        std::snprintf(identifier, sizeof identifier, "%dImageViewCell3%d", row, indexPath.section);
        auto cell = std::dynamic_pointer_cast<LMRankShowPhotoInfo3Cell>(tableView.dequeueReusableCellWithIdentifier(identifier));
        if (!cell) {
            cell = std::make_shared<LMRankShowPhotoInfo3Cell>(ui::TableViewCellStyle::Default, identifier);
            cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        }
        cell->setDelegate(this);
        cell->startUpdate();
        const size_t first = static_cast<size_t>(LMRankShowPhotoInfo3Cell::kPerRow * row);
        // The tag is the list index of the row's first visitor. The last row may hold fewer than
        // kPerRow.
        cell->setCurrentTag(static_cast<int>(first));
        for (size_t i = first; i < lastUserArray_.size() && i < first + LMRankShowPhotoInfo3Cell::kPerRow; ++i)
            cell->addDataArray(lastUserArray_[i]);
        cell->refresh();
        return cell;
    }
    }
}

// Returning nullopt refuses the selection. Only a diary opens by its row; a photo dynamic opens
// through its photos or its comment button.
std::optional<ui::IndexPath> LMRankShowPhotoInfoViewController::tableViewWillSelectRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& indexPath) {
    if (indexPath.section != 2 || currentSegmentIndex_ != 1) return std::nullopt;
    if (static_cast<size_t>(indexPath.row) >= personalArray_.size()) return std::nullopt;
    if (personalArray_[static_cast<size_t>(indexPath.row)]->dinamic_type != 1) return std::nullopt;
    return indexPath;
}

void LMRankShowPhotoInfoViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView,
                                                                         const ui::IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (auto request = detailOfDynamic(static_cast<size_t>(indexPath.row), -1); request && request->currentType == 1)
        pushDetail(*request);
}

// --- Details ----------------------------------------------------------------------------------------------------

std::shared_ptr<LMRankShowCommentsRequest> LMRankShowPhotoInfoViewController::detailOfDynamic(size_t row,
                                                                                              int photo) const {
    // Null means there is nothing to open: the row is past the end, the kind has no detail, or the
    // entry lacks the photo asked for. Callers just skip the push.
    if (row >= personalArray_.size()) return nullptr;
    const auto& entry = personalArray_[row];
    auto request = std::make_shared<LMRankShowCommentsRequest>();
    request->photoAlbumID = entry->dinamic_id;
    request->messageTime = entry->dinamic_time;
    request->spaceUserID = photoUserItem_->space_uid;
    // The item and the entry are shared with the detail screen, not copied, so a change made to
    // either object on one side is seen on the other.
    request->photoUserItem = photoUserItem_;
    request->dynamicsItem = entry;
    if (entry->dinamic_type == 1) {
        request->currentType = 1;
        return request;
    }
    if (entry->dinamic_type != LMPhtotDynamicsItem::kPhotoDynamic) return nullptr;
    // A negative photo means none was named, and the first is taken. With two photos, index 2
    // gives null, as does any index on an entry without photos.
    const size_t k = photo < 0 ? 0 : static_cast<size_t>(photo);
    if (k >= entry->dinamic_content.size()) return nullptr;
    request->currentType = 2;
    request->photoPath = entry->dinamic_content[k]->photo_path;
    request->photoID = entry->dinamic_content[k]->photo_id;
    return request;
}

void LMRankShowPhotoInfoViewController::pushDetail(const LMRankShowCommentsRequest& request) {
    auto screen = makeCommentsViewController(request);
    if (!screen) return;
    screen->setShouldShowBaseImageView(false);
    pushScreen(screen);
}

void LMRankShowPhotoInfoViewController::commentButtonClick(int row) {
    if (row < 0) return;
    // With -1 the entry decides: a diary opens as itself, a photo dynamic at its first photo.
    if (auto request = detailOfDynamic(static_cast<size_t>(row), -1)) pushDetail(*request);
}

void LMRankShowPhotoInfoViewController::photoInfo2CellbuttonSelect(int index, const ui::IndexPath& cellForRowAtIndexPath) {
    if (index < 0 || cellForRowAtIndexPath.row < 0) return;
    auto request = detailOfDynamic(static_cast<size_t>(cellForRowAtIndexPath.row), index);
    // detailOfDynamic ignores the photo index for a diary, so this check keeps a photo tap from
    // opening one.
    if (request && request->currentType == 2) pushDetail(*request);
}

// Fills the request from the photo itself, as no dynamic is behind it; dynamicsItem stays null.
void LMRankShowPhotoInfoViewController::photoInfo1CellbuttonSelect(int index) {
    if (index < 0 || static_cast<size_t>(index) >= photoArray_.size()) return;
    const auto& photo = photoArray_[static_cast<size_t>(index)];
    LMRankShowCommentsRequest request;
    request.currentType = 2;
    request.photoID = photo->photo_id;
    request.photoAlbumID = photo->album_id;
    request.photoPath = photo->photo_path;
    request.messageTime = photo->photo_time;
    request.spaceUserID = photoUserItem_->space_uid;
    request.photoUserItem = photoUserItem_;
    pushDetail(request);
}

// --- Praise -----------------------------------------------------------------------------------------------------

void LMRankShowPhotoInfoViewController::praiseButtonClick(int row) {
    auto& other = LMOtherWebClientManager::defaultWebClient();
    other.setDelegate(this);
    // Remembered before the checks, so it holds the last tapped row even when no praise is sent.
    currentLikeIndex_ = row;
    if (row < 0 || static_cast<size_t>(row) >= personalArray_.size()) return;
    const auto& entry = personalArray_[static_cast<size_t>(row)];
    if (entry->ispraised) {
        addTipView(LMLocalizedString("SHOW_PHOTO_ERROR_MESSAGE1", "已赞过"));
        return;
    }
    // The kind picks the call, and other kinds send nothing. The entry's id is what praiseResult
    // later looks for, so the row may move before the reply arrives.
    if (entry->dinamic_type == 1)
        other.getSpaceMessagePraise(me(), entry->dinamic_id);
    else if (entry->dinamic_type == LMPhtotDynamicsItem::kPhotoDynamic)
        other.getSpacePhotoPraise(me(), entry->dinamic_id);
}

void LMRankShowPhotoInfoViewController::OnGetSpacePhotoCommentsPraiseResultsForRequest(const foundation::Json& reply,
                                                                                     const LMPraiseRequest& asked) {
    praiseResult(reply, asked);
}

void LMRankShowPhotoInfoViewController::OnGetSpaceMessageCommentsPraiseResultsForRequest(
    const foundation::Json& reply, const LMPraiseRequest& asked) {
    praiseResult(reply, asked);
}

void LMRankShowPhotoInfoViewController::praiseResult(const foundation::Json& reply, const LMPraiseRequest& asked) {
    if (!pageReplySucceeded(reply)) {
        const foundation::Json* msg = foundation::json::member(reply, "msg");
        // On failure "msg" is the text for the tip; without it the tip is empty and no entry is
        // changed.
        addTipView(msg ? LMNSNULLCategory::currentAppLocatiString(*msg) : std::string());
        return;
    }
    // The entry that was praised, wherever it is now; none after a switch to another space.
    for (size_t row = 0; row < personalArray_.size(); ++row) {
        const auto& entry = personalArray_[row];
        if (entry->dinamic_id != asked.praisedId) continue;
        const foundation::Json* msg = foundation::json::member(reply, "msg");
        // The count is the one in the reply, not the old one plus one; a successful reply without
        // "msg" leaves it blank.
        entry->dinamic_pnum = msg ? foundation::json::stringValue(*msg, "num") : std::string();
        entry->ispraised = true;
        // The entry is updated whichever tab shows; only the redraw is limited, because in another
        // tab the same row of section 2 belongs to a different list.
        if (currentSegmentIndex_ == 1 && tableView_)
            tableView_->reloadRowsAtIndexPaths({ui::IndexPath::forRow(static_cast<int>(row), 2)},
                                               ui::TableViewRowAnimation::None);
        return;
    }
}

// --- Visitors ---------------------------------------------------------------------------------------------------

void LMRankShowPhotoInfoViewController::photoInfo3CellbuttonSelect(int index) {
    if (index < 0 || static_cast<size_t>(index) >= lastUserArray_.size()) return;
    const auto& visitor = lastUserArray_[static_cast<size_t>(index)];
    if (!visitor->isspace) {
        addTipView(LMLocalizedString("SHOW_PHOTO_ERROR_MESSAGE", "个人空间未开通"));
        return;
    }
    // The screen's own item: a fresh one for the visitor's space.
    auto item = std::make_shared<LMPhotoUserItem>();
    // Only the id is carried over; the other fields start at their defaults. It is copied before
    // the reload, since visitor refers into lastUserArray_.
    item->space_uid = visitor->space_uid;
    // The pointer is replaced and the old item left unchanged, so a detail screen opened earlier
    // keeps its owner. From here on, pages asked for the previous space fail the owner check. The
    // swap must come before updateDataWithUI.
    photoUserItem_ = item;
    addLoadViewEXT(LMLocalizedString("NETWORK_LOADING_NOW", "正在加载..."));
    updateDataWithUI();
}
