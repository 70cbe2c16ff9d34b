/*
 * Builds a share dialog from item sources that are held weakly, and carries out the activity the
 * user picks. create() asks every source for a placeholder. presentFromView() lists the offered
 * activities as buttons and keeps the sheet alive in a static list. A button calls
 * performActivity(), which performs at most once per sheet, closes the dialog, asks each source
 * for its item and hands the joined texts to mail, the post handler or the clipboard. Cancel and
 * Escape only call dismiss().
 */
#include "platform/ui/dialogs/ActivitySheet.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/View.h"
#include "platform/ui/dialogs/TitleBar.h"
#include "platform/ui/dialogs/MailComposer.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace platform::ui {

namespace {

std::vector<std::shared_ptr<ActivitySheet>>& shownSheets() {
    static std::vector<std::shared_ptr<ActivitySheet>> sheets;
    return sheets;
}

// Keeps only non-empty Text and URL values, in order. For example, {text "a", image, text "", url
// "b"} joined by " " gives "a b", and no usable item gives an empty string.
std::string joined(const std::vector<ActivityItem>& items, const std::string& separator) {
    std::string out;
    for (const ActivityItem& item : items) {
        if ((item.kind != ActivityItem::Kind::Text && item.kind != ActivityItem::Kind::URL) || item.value.empty())
            continue;
        if (!out.empty())
            out += separator;
        out += item.value;
    }
    return out;
}

} // namespace

std::shared_ptr<ActivitySheet> ActivitySheet::create(std::vector<std::weak_ptr<ActivityItemSource>> items) {
    std::shared_ptr<ActivitySheet> sheet(new ActivitySheet);
    sheet->sources_ = std::move(items);
    // A source that has already expired still takes a slot as none(), so placeholders_ stays
    // index-aligned with sources_.
    for (auto& weak : sheet->sources_) {
        auto source = weak.lock();
        sheet->placeholders_.push_back(source ? source->activityViewControllerPlaceholderItem(*sheet)
                                              : ActivityItem::none());
    }
    return sheet;
}

ActivitySheet::~ActivitySheet() {
    delete dialog_.data();
}

// Fixed order: mail, post, copy. Print, AssignToContact and SaveToCameraRoll are never offered
// here. For example, excluding Mail with no post handler set leaves only {CopyToPasteboard}.
std::vector<ActivityType> ActivitySheet::activityTypes() const {
    std::vector<ActivityType> types;
    for (ActivityType t : {ActivityType::Mail, ActivityType::PostToTwitter, ActivityType::CopyToPasteboard}) {
        if (std::find(excluded_.begin(), excluded_.end(), t) != excluded_.end())
            continue;
        if (t == ActivityType::PostToTwitter && !post_)
            continue;
        types.push_back(t);
    }
    return types;
}

std::string ActivitySheet::titleOfActivity(ActivityType type) {
    switch (type) {
    case ActivityType::Mail:
        return "Mail";
    case ActivityType::PostToTwitter:
        return "Post to Twitter";
    case ActivityType::CopyToPasteboard:
        return "Copy";
    case ActivityType::Print:
        return "Print";
    case ActivityType::AssignToContact:
        return "Assign to Contact";
    case ActivityType::SaveToCameraRoll:
        return "Save Image";
    }
    // Reached only for a value outside the enumerators, which gets an empty title.
    return {};
}

void ActivitySheet::presentFromView(View& view) {
    // While a dialog exists, presenting again does nothing.
    if (dialog_)
        return;
    QWidget* anchor = view.widget() ? view.widget()->window() : nullptr;
    dialog_ = new QDialog(anchor);
    dialog_->setWindowTitle(QStringLiteral("Share"));
    dialog_->setMinimumWidth(widthForTitleBar(dialog_->windowTitle())); // the whole title shows
    dialog_->setAccessibleName(QStringLiteral("Share"));
    dialog_->setWindowModality(Qt::WindowModal);
    // A dialog the desktop can only close, as the alerts: no minimise or maximise buttons.
    dialog_->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* box = new QVBoxLayout(dialog_);
    box->addWidget(new QLabel(QStringLiteral("Share with"), dialog_));
    // The buttons hold the sheet weakly. What keeps it alive is the shownSheets entry, and each
    // lambda simply does nothing once the sheet is gone.
    std::weak_ptr<ActivitySheet> weak = weak_from_this();
    bool first = true;
    for (ActivityType type : activityTypes()) {
        auto* button = new QPushButton(QString::fromStdString(titleOfActivity(type)), dialog_);
        button->setAccessibleName(button->text());
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::StrongFocus);
        box->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, dialog_, [weak, type] {
            if (auto self = weak.lock())
                self->performActivity(type);
        });
        if (first)
            button->setFocus();
        first = false;
    }
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog_);
    cancel->setAccessibleName(cancel->text());
    cancel->setAutoDefault(false);
    box->addSpacing(8);
    box->addWidget(cancel);
    QObject::connect(cancel, &QPushButton::clicked, dialog_, [weak] {
        if (auto self = weak.lock())
            self->dismiss();
    });
    QObject::connect(dialog_, &QDialog::rejected, dialog_, [weak] {
        if (auto self = weak.lock())
            self->dismiss();
    });
    // Requires the sheet to be owned by a shared_ptr, which create() guarantees.
    shownSheets().push_back(shared_from_this());
    dialog_->open();
}

void ActivitySheet::dismiss() {
    // The list may hold the last owner; self keeps the sheet alive until this function returns.
    // Calling dismiss on a sheet that is not shown changes nothing.
    auto self = shared_from_this();
    auto& sheets = shownSheets();
    sheets.erase(std::remove(sheets.begin(), sheets.end(), self), sheets.end());
    if (QDialog* dialog = dialog_) {
        dialog_ = nullptr;
        dialog->blockSignals(true);
        dialog->hide();
        // Deferred because dismiss can run inside one of this dialog's own button or rejected
        // signals.
        dialog->deleteLater();
    }
}

std::vector<ActivityItem> ActivitySheet::performActivity(ActivityType type) {
    auto self = shared_from_this();
    // performed_ is never reset, so every later call answers an empty list, even after the sheet
    // is presented again.
    if (performed_)
        return {};
    performed_ = true; // one click, one share
    // Closing happens before the sources are asked, so they and the mail composer run with the
    // sheet already off screen.
    dismiss();
    std::vector<ActivityItem> items;
    for (auto& weak : sources_) {
        auto source = weak.lock();
        items.push_back(source ? source->itemForActivityType(*this, type) : ActivityItem::none());
    }
    switch (type) {
    case ActivityType::Mail: {
        // When mail cannot be sent, the user sees the alert instead of a composer, and the items
        // are still returned.
        if (!MailComposer::canSendMail()) {
            logLine("Can't send mail");
            MailComposer::presentCannotSendMailAlert();
            break;
        }
        auto composer = MailComposer::create();
        composer->setMessageBody(joined(items, "\n"), false);
        composer->present();
        break;
    }
    case ActivityType::PostToTwitter:
        // Checked again because performActivity can be called directly for a type that
        // activityTypes() would not offer.
        if (post_)
            post_(joined(items, " "));
        break;
    case ActivityType::CopyToPasteboard:
        Pasteboard::generalPasteboard().setString(joined(items, " "));
        break;
    // The other types share nothing, but their items are still collected and returned.
    default:
        break;
    }
    return items;
}

std::vector<std::shared_ptr<ActivitySheet>> ActivitySheet::visibleSheets() {
    return shownSheets();
}

} // namespace platform::ui
