/*
 * Collects the titles when the sheet is created, then builds a modal dialog with one button per
 * title when it is shown. While shown, the sheet sits in a static list that holds a shared
 * reference to it, so it stays alive without the caller. Every way out (a button, Escape, the
 * close button, dismissWithClickedButtonIndex) goes through clicked(). clicked() first takes the
 * sheet off that list and closes the dialog, and only then tells the delegate.
 */
#include "platform/ui/dialogs/ActionSheet.h"

#include "platform/ui/KeyboardUse.h"
#include "platform/ui/View.h"
#include "platform/ui/dialogs/TitleBar.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace platform::ui {

namespace {
// Each shown sheet owns itself through this list, oldest first, until clicked() erases it.
std::vector<std::shared_ptr<ActionSheet>>& shownSheets() {
    static std::vector<std::shared_ptr<ActionSheet>> sheets;
    return sheets;
}
} // namespace

std::shared_ptr<ActionSheet> ActionSheet::create(const std::string& title,
                                                 std::weak_ptr<ActionSheetDelegate> delegate,
                                                 const std::string& cancelButtonTitle,
                                                 const std::vector<std::string>& otherButtonTitles) {
    std::shared_ptr<ActionSheet> sheet(new ActionSheet);
    sheet->title_ = title;
    sheet->delegate_ = std::move(delegate);
    // For example, other titles {"A","B"} with cancel "Cancel" give {"A","B","Cancel"}, so the
    // cancel index is 2. An empty cancel title adds nothing and gives -1.
    sheet->buttonTitles_ = otherButtonTitles;
    sheet->hasCancel_ = !cancelButtonTitle.empty();
    if (sheet->hasCancel_)
        sheet->buttonTitles_.push_back(cancelButtonTitle);
    return sheet;
}

ActionSheet::~ActionSheet() {
    // dialog_ is nulled whenever a dialog is handed to deleteLater, and QPointer turns null if Qt
    // deletes the dialog, so this deletes only a dialog still held here.
    delete dialog_.data();
}

int ActionSheet::cancelButtonIndex() const {
    return hasCancel_ ? int(buttonTitles_.size()) - 1 : -1;
}

void ActionSheet::showInView(View& view) {
    // A second show while the sheet is up would build a second dialog and list the sheet twice.
    if (visible_)
        return;
    // Without a widget the dialog has no parent window, so window modality has nothing to block.
    QWidget* anchor = view.widget() ? view.widget()->window() : nullptr;
    dialog_ = new QDialog(anchor);
    dialog_->setWindowTitle(QString::fromStdString(title_.empty() ? "Actions" : title_));
    dialog_->setAccessibleName(dialog_->windowTitle());
    dialog_->setMinimumWidth(widthForTitleBar(dialog_->windowTitle())); // the whole title shows
    dialog_->setWindowModality(Qt::WindowModal);
    // A dialog the desktop can only close, as the alerts: no minimise or maximise buttons.
    dialog_->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    if (style_ == ActionSheetStyle::BlackTranslucent)
        dialog_->setStyleSheet(QStringLiteral(
            "QDialog { background: #202020; } QLabel { color: #dddddd; }"
            "QPushButton { min-height: 30px; padding: 4px 16px; background: #f0f0f0; color: black;"
            " border: 1px solid #888888; border-radius: 4px; }"
            "QPushButton:pressed { background: #c8c8c8; }"));
    auto* box = new QVBoxLayout(dialog_);
    if (!title_.empty()) {
        auto* label = new QLabel(dialog_);
        label->setTextFormat(Qt::PlainText);
        label->setText(QString::fromStdString(title_));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        box->addWidget(label);
    }
    for (int i = 0; i < int(buttonTitles_.size()); ++i) {
        // The application's focus ring, also under the dark sheet's own look.
        auto* button = new RingedPushButton(QString::fromStdString(buttonTitles_[size_t(i)]), dialog_);
        button->setAccessibleName(button->text());
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::StrongFocus);
        if (i == cancelButtonIndex())
            box->addSpacing(8);
        box->addWidget(button);
        // The raw this is reached only through the dialog's buttons, and the dialog is released in
        // clicked(), so no click can come after the sheet leaves the list.
        QObject::connect(button, &QPushButton::clicked, dialog_, [this, i] { clicked(i); });
        if (i == 0)
            button->setFocus();
    }
    // Escape and the window's close button: the cancel button (or nothing chosen without one).
    QObject::connect(dialog_, &QDialog::rejected, dialog_, [this] { clicked(cancelButtonIndex()); });
    visible_ = true;
    // shared_from_this needs a shared owner, which the private constructor and create() guarantee.
    shownSheets().push_back(shared_from_this());
    dialog_->open();
}

void ActionSheet::dismissWithClickedButtonIndex(int buttonIndex, bool /*animated*/) {
    clicked(buttonIndex);
}

void ActionSheet::clicked(int index) {
    if (!visible_)
        return;
    visible_ = false;
    // Holds the sheet alive after the erase below, which may drop its last owner, until the
    // delegate has returned.
    auto self = shared_from_this();
    auto& sheets = shownSheets();
    sheets.erase(std::remove(sheets.begin(), sheets.end(), self), sheets.end());
    if (dialog_) {
        QDialog* dialog = dialog_;
        dialog_ = nullptr;
        // Stops the dialog's own signals, such as rejected, from re-entering clicked() while it is
        // hidden and torn down.
        dialog->blockSignals(true);
        dialog->hide();
        // The dialog may be inside its own button's signal: delete it once control returns.
        dialog->deleteLater();
    }
    // A negative index closes the sheet silently.
    if (index < 0)
        return;
    if (auto delegate = delegate_.lock())
        delegate->clickedButtonAtIndex(*this, index);
}

std::vector<std::shared_ptr<ActionSheet>> ActionSheet::visibleSheets() {
    // Returns a copy, so a test can click the sheets in it while clicked() erases them from the
    // list.
    return shownSheets();
}

} // namespace platform::ui
