/*
 * Tests the TOldSelPbxDlg dialog, which takes an IP address and a password and logs a link in,
 * using Google Test and Qt Test. A fake LinkControl records each call as a string, so tests
 * compare the exact call sequence. An optional hook runs inside Login so a test can inspect the
 * dialog mid-login. SetUp scripts the message boxes so validation errors can be read back through
 * MessageBoxes::Shown. Fixture tests fill the edits through Open, which activates the form so the
 * dialog notes the entries that OK later compares against.
 */
#include "ui/old_sel_pbx_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>
#include <string>
#include <vector>

#include "ui/message_boxes.h"

namespace linnet {
namespace {

// The link as the dialog sees it; records every call and, during a login,
// what the dialog's controls looked like.
class FakeLinkControl : public LinkControl {
 public:
  bool IsLoggedIn() const override { return loggedIn; }
  void Logout() override {
    calls.push_back("Logout");
    loggedIn = false;
  }
  bool Login(uint32_t address, const char* password) override {
    calls.push_back("Login " + std::to_string(address) + " " + password);
    if (onLogin) onLogin();
    loggedIn = loginSucceeds;
    return loggedIn;
  }
  void RequestCallList() override { calls.push_back("RequestCallList"); }

  bool loggedIn = false;
  // Decides both what Login returns and whether the link counts as logged in afterwards.
  bool loginSucceeds = true;
  std::function<void()> onLogin;
  std::vector<std::string> calls;
};

class SelectionDialogTest : public ::testing::Test {
 protected:
  // Makes error boxes land in MessageBoxes::Shown with their text and caption, so tests can check
  // them.
  void SetUp() override { MessageBoxes::SetScripted(true); }

  // Fills the edits as the Open command does and opens the dialog.
  void Open(const QString& address, const QString& password) {
    dialog.Edit1()->setText(address);
    dialog.Edit2()->setText(password);
    dialog.show();
    // FormActivate snapshots lastAddressText and lastPasswordText, so it must follow setText for
    // OK to see the entries as unchanged.
    dialog.FormActivate();
  }

  FakeLinkControl link;
  // Declared after link, so the fake exists before the dialog is built from it. The "Linnet"
  // caption reappears on the error boxes.
  TOldSelPbxDlg dialog{link, QStringLiteral("Linnet")};
};

TEST_F(SelectionDialogTest, FormAsDesigned) {
  EXPECT_EQ(dialog.windowTitle(), "Select System");
  EXPECT_EQ(dialog.width(), 312);
  EXPECT_EQ(dialog.height(), 136);
  EXPECT_EQ(dialog.OKBtn()->text(), "&OK");
  EXPECT_EQ(dialog.CancelBtn()->text(), "&Cancel");
  EXPECT_TRUE(dialog.OKBtn()->isDefault());
  EXPECT_EQ(dialog.Edit2()->echoMode(), QLineEdit::Password);
  dialog.show();
  QStyleOptionFrame option;
  option.initFrom(dialog.Edit2());
  // Reads the echo character from the style hint, which decides what a Password edit shows.
  EXPECT_EQ(dialog.Edit2()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &option,
                                               dialog.Edit2()),
            '*');
  EXPECT_EQ(dialog.Edit2()->maxLength(), TOldSelPbxDlg::kPasswordMaxLength);
  EXPECT_EQ(dialog.Edit1()->geometry(), QRect(16, 48, 193, 21));
  EXPECT_EQ(dialog.OKBtn()->geometry(), QRect(228, 8, 75, 25));
  EXPECT_EQ(dialog.CancelBtn()->geometry(), QRect(228, 40, 75, 25));
  EXPECT_TRUE(dialog.lastAddressText().isEmpty());
  EXPECT_TRUE(dialog.lastPasswordText().isEmpty());
}

TEST(ButtonAccelerators, KeepTheTwoKeysApart) {
  struct Case {
    QString ok, cancel, wantOk, wantCancel;
  };
  // OK takes its first letter. Cancel takes its first letter not used by OK, ignoring case ("ooze"
  // becomes "oo&ze"). If no letter is free, or either text is empty, both texts stay as they were.
  const std::vector<Case> cases = {
      {"OK", "Cancel", "&OK", "&Cancel"},
      {"OK", "Off", "&OK", "O&ff"},
      {"Ok", "ooze", "&Ok", "oo&ze"},
      {"OK", "OOO", "OK", "OOO"},  // no letter left for Cancel: neither changes
      {"", "Cancel", "", "Cancel"},
      {"OK", "", "OK", ""},
  };
  for (const Case& c : cases) {
    QString ok = c.ok, cancel = c.cancel;
    AddButtonAccelerators(ok, cancel);
    EXPECT_EQ(ok, c.wantOk) << c.ok.toStdString() << "/" << c.cancel.toStdString();
    EXPECT_EQ(cancel, c.wantCancel) << c.ok.toStdString() << "/" << c.cancel.toStdString();
  }
}

TEST_F(SelectionDialogTest, ActivationRemembersTheEntries) {
  Open("10.0.0.1", "secret");
  EXPECT_EQ(dialog.lastAddressText(), "10.0.0.1");
  EXPECT_EQ(dialog.lastPasswordText(), "secret");
}

// Unchanged entries on a logged-in link leave nothing to do, so OK closes without touching the
// link.
TEST_F(SelectionDialogTest, UnchangedOkWhileLoggedInClosesWithoutTrying) {
  link.loggedIn = true;
  Open("127.0.0.1", "lanterns");
  dialog.OKBtn()->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), TOldSelPbxDlg::mrOk);
  EXPECT_TRUE(link.calls.empty());
}

TEST_F(SelectionDialogTest, UnchangedOkWhileLoggedOutTriesAndSubscribes) {
  Open("127.0.0.1", "lanterns");
  dialog.OKBtn()->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), TOldSelPbxDlg::mrOk);
  // Login must come before RequestCallList.
  EXPECT_EQ(link.calls, (std::vector<std::string>{"Login 2130706433 lanterns", "RequestCallList"}));
}

// The password differs from the activation snapshot, so the live session is ended before the new
// login.
TEST_F(SelectionDialogTest, ChangedPasswordLogsOutThenIn) {
  link.loggedIn = true;
  Open("127.0.0.1", "lanterns");
  dialog.Edit2()->setText("candles");
  dialog.OKBtn()->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(link.calls,
            (std::vector<std::string>{"Logout", "Login 2130706433 candles", "RequestCallList"}));
  EXPECT_EQ(dialog.lastPasswordText(), "candles");
}

TEST_F(SelectionDialogTest, ControlsAreDisabledAndCursorBusyDuringTheTrial) {
  Open("127.0.0.2", "x");
  std::vector<bool> enabled;
  Qt::CursorShape cursor = Qt::ArrowCursor;
  // Runs inside Login while the trial is in progress. It records the control states and cursor,
  // then tries Escape and both buttons, which the busy dialog must ignore.
  link.onLogin = [&] {
    enabled = {dialog.OKBtn()->isEnabled(), dialog.CancelBtn()->isEnabled(),
               dialog.Edit1()->isEnabled(), dialog.Edit2()->isEnabled()};
    cursor = dialog.cursor().shape();
    // Neither Escape nor the buttons end the dialog while it tries.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    dialog.CancelBtnClick();
    dialog.OKBtnClick();
  };
  dialog.OKBtn()->click();
  EXPECT_EQ(enabled, (std::vector<bool>{false, false, false, false}));
  EXPECT_EQ(cursor, Qt::WaitCursor);
  // The wait cursor is put back once Login returns.
  EXPECT_EQ(dialog.cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(dialog.result(), TOldSelPbxDlg::mrOk);
  EXPECT_EQ(link.calls.size(), 2u);  // one login, one request: the nested clicks did nothing
}

TEST_F(SelectionDialogTest, FailedLoginKeepsTheDialogOpenWithTheEntries) {
  link.loggedIn = true;
  link.loginSucceeds = false;
  Open("127.0.0.1", "lanterns");
  dialog.Edit1()->setText("127.0.0.9");
  dialog.OKBtn()->click();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.Edit1()->text(), "127.0.0.9");
  EXPECT_TRUE(dialog.OKBtn()->isEnabled());
  EXPECT_TRUE(dialog.Edit1()->isEnabled());
  EXPECT_EQ(link.calls, (std::vector<std::string>{"Logout", "Login 2130706441 lanterns"}));

  // OK again without a change tries again, since the link is logged out now.
  link.loginSucceeds = true;
  dialog.OKBtn()->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(link.calls.back(), "RequestCallList");
}

TEST_F(SelectionDialogTest, EscapeCancelsWhateverTheEntries) {
  Open("127.0.0.1", "lanterns");
  dialog.Edit1()->setText("garbage");
  QTest::keyClick(dialog.Edit1(), Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), TOldSelPbxDlg::mrCancel);
  EXPECT_TRUE(link.calls.empty());
  EXPECT_TRUE(MessageBoxes::Shown().empty());
}

TEST_F(SelectionDialogTest, CloseBoxCancels) {
  Open("127.0.0.1", "lanterns");
  dialog.close();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), TOldSelPbxDlg::mrCancel);
  EXPECT_TRUE(link.calls.empty());
}

TEST_F(SelectionDialogTest, EnterInEitherEditActsAsOk) {
  for (QLineEdit* edit : {dialog.Edit1(), dialog.Edit2()}) {
    link.calls.clear();
    Open("127.0.0.1", "lanterns");
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), TOldSelPbxDlg::mrOk);
    EXPECT_EQ(link.calls.size(), 2u);
    // Resets the session so the second edit's pass also logs in and again makes two calls.
    link.loggedIn = false;
  }
}

TEST_F(SelectionDialogTest, AddressThatDoesNotParseIsRejected) {
  link.loggedIn = true;
  for (const QString text : {"nnn.nnn.nnn.nnn", "10.0.0.300", "", "...", "0.0.0.0"}) {
    MessageBoxes::ClearShown();
    Open("127.0.0.1", "lanterns");
    dialog.Edit1()->setText(text);
    dialog.OKBtn()->click();
    EXPECT_TRUE(dialog.isVisible()) << text.toStdString();
    EXPECT_TRUE(link.calls.empty()) << text.toStdString();
    ASSERT_EQ(MessageBoxes::Shown().size(), 1u);
    EXPECT_EQ(MessageBoxes::Shown()[0].text, "\"" + text + "\" is not a valid IP address.");
    EXPECT_EQ(MessageBoxes::Shown()[0].caption, "Linnet");
    EXPECT_TRUE(link.loggedIn);  // the session was not touched
    // Closes the dialog so the next pass's Open starts from a hidden form.
    dialog.CancelBtnClick();
  }
}

TEST_F(SelectionDialogTest, AddressWithTrailingTextIsTakenAsParsed) {
  Open("127.0.0.1", "lanterns");
  dialog.Edit1()->setText("10.0.0.1xyz");
  dialog.OKBtn()->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(link.calls.front(), "Login 167772161 lanterns");
}

TEST_F(SelectionDialogTest, PasswordGoesOutAsWindows1252) {
  Open("127.0.0.1", "");
  dialog.Edit2()->setText(QString::fromUtf8("pa\u00df\u20ac"));
  dialog.OKBtn()->click();
  // In Windows-1252, ß is the single byte 0xDF and € is 0x80. UTF-8 would encode each of them as
  // several bytes.
  EXPECT_EQ(link.calls.front(), std::string("Login 2130706433 pa\xDF\x80"));
}

}  // namespace
}  // namespace linnet
