/*
 * Drives the wizard's TfrmMain through a fake screen with an in-memory package, and checks the
 * page, labels, boxes and button states after start-up, navigation, closing and exceptions from
 * handlers. Each test calls Start, which builds the resources and then the wizard and runs
 * FormCreate, before it reads the screen. Descriptor writes the package's INI text. DebugSwitch
 * repeats one start-up over a table of command lines.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/ufrmMain.h"
#include "app/tests/FakeScreen.h"
#include "app/tests/MemoryResources.h"

namespace app {
namespace {

using testing::TFakeScreen;
using testing::TMemoryResources;

// The one-statement script that Start gives the memory resources along with every descriptor.
const std::string SmallScript = "SELECT 1 FROM RDB$DATABASE;\r\n";

// Appends fixed From sections (version 1.2.1, one table SYS_VAR) and a To section built from the
// three arguments. With the defaults the target is also 1.2.1; passing "1", "3", "0" gives an
// update from 1.2.1 to 1.3.0.
std::string Descriptor(const std::string& AGeneral, const std::string& AToMajor = "1",
                       const std::string& AToMinor = "2", const std::string& AToBuild = "1") {
  return AGeneral + "[FromKvornInfo]\r\nMajorVersion=1\r\nMinorVersion=2\r\nBuildVersion=1\r\n\r\n"
         "[ToKvornInfo]\r\nMajorVersion=" + AToMajor + "\r\nMinorVersion=" + AToMinor + "\r\nBuildVersion=" +
         AToBuild + "\r\n\r\n[FromDBVerif]\r\ntablescount=1\r\nt0=SYS_VAR\r\n";
}

class WizardFlow : public ::testing::Test {
protected:
  // The environment is built from *FResources, so the resources must exist before the wizard. Each
  // call replaces both. FormCreate performs the start-up that the tests then inspect.
  void Start(const std::string& ADescriptor, std::vector<std::string> AArguments = {}) {
    FResources = std::make_unique<TMemoryResources>(ADescriptor, SmallScript);
    FWizard = std::make_unique<TfrmMain>(
        FScreen, TWizardEnvironment{*FResources, db::TIBClientLibrary::Load(), std::move(AArguments),
                                    "/opt/DbUpdate.exe"});
    FWizard->FormCreate();
  }

  TFakeScreen FScreen;
  std::unique_ptr<TMemoryResources> FResources;
  // Declared after FResources, so it is destroyed before the resources it was built from.
  std::unique_ptr<TfrmMain> FWizard;
};

// With UpdTitle and UpdDescription set, both texts appear on the info page and no box is shown.
// Without arguments there is no debug label.
TEST_F(WizardFlow, StartsOnTheInfoPageWithThePackageTitle) {
  Start(Descriptor("[General]\r\nUpdTitle=Fix of T_PROJECT\r\nUpdDescription=Adds a column\r\n\r\n"));
  EXPECT_EQ(FScreen.Page, InfoPage);
  EXPECT_TRUE(FScreen.NextEnabled);
  EXPECT_EQ(FScreen.TitlePointsLarger, 6);
  EXPECT_TRUE(FScreen.TitleBold);
  EXPECT_EQ(FScreen.Labels[TWizardLabel::AppTitle], "Fix of T_PROJECT");
  EXPECT_EQ(FScreen.Labels[TWizardLabel::DBVersionInfo], "Adds a column");
  EXPECT_FALSE(FWizard->DebugMode());
  EXPECT_EQ(FScreen.Labels.count(TWizardLabel::DebugMode), 0U);
  EXPECT_TRUE(FScreen.Boxes.empty());
}

// An empty General section makes GeneralUpdInfo false. The labels then fall back to the default
// title and to a text naming both versions from the descriptor.
TEST_F(WizardFlow, WithoutGeneralSectionShowsTheDefaultTitleAndBothVersions) {
  Start(Descriptor("[General]\r\n\r\n", "1", "3", "0"));
  EXPECT_FALSE(FWizard->GeneralUpdInfo());
  EXPECT_EQ(FScreen.Labels[TWizardLabel::AppTitle], "Мастер обновления базы данных программы \"Тарвелон\"");
  EXPECT_EQ(FScreen.Labels[TWizardLabel::DBVersionInfo],
            "Этот мастер поможет Вам обновить свою базу данных с версии 1.2.1 до версии 1.3.0. "
            "Для продолжения работы мастера нажмите кнопку Далее.");
}

// A descriptor with only a General section is unusable: FormCreate shows an application-owned
// error box and terminates. Page stays -1.
TEST_F(WizardFlow, UnusablePackageShowsTheInternalErrorAndEndsTheApplication) {
  Start("[General]\r\nUpdTitle=Broken\r\n");
  ASSERT_EQ(FScreen.Boxes.size(), 1U);
  const TMessageBox& Box = FScreen.Boxes.front();
  EXPECT_EQ(Box.Text, "Внутренняя ошибка программы обновления");
  EXPECT_EQ(Box.Caption, "Ошибка");
  EXPECT_EQ(Box.Icon, TMessageIcon::Error);
  EXPECT_EQ(Box.Buttons, TMessageButtons::Ok);
  EXPECT_EQ(Box.Owner, TMessageOwner::Application);
  EXPECT_TRUE(FScreen.Terminated);
  EXPECT_EQ(FScreen.Page, -1) << "the pages are never set up";
}

struct TDebugSwitchCase {
  std::vector<std::string> Arguments;
  bool DebugMode;
};

// Lets gtest name each case by its arguments, for example { "-DeBuG" "x" }.
void PrintTo(const TDebugSwitchCase& ACase, std::ostream* AStream) {
  *AStream << "{";
  for (const auto& Argument : ACase.Arguments) {
    *AStream << " \"" << Argument << "\"";
  }
  *AStream << " }";
}

class DebugSwitch : public WizardFlow, public ::testing::WithParamInterface<TDebugSwitchCase> {};

TEST_P(DebugSwitch, IsRecognisedOnlyAsTheFirstArgumentInAnyLetterCase) {
  Start(Descriptor(""), GetParam().Arguments);
  EXPECT_EQ(FWizard->DebugMode(), GetParam().DebugMode);
  EXPECT_EQ(FScreen.Labels.count(TWizardLabel::DebugMode), GetParam().DebugMode ? 1U : 0U);
  if (GetParam().DebugMode) {
    EXPECT_EQ(FScreen.Labels[TWizardLabel::DebugMode], "Debug Mode");
  }
}

// "-debug" counts in any letter case, but only as the first argument. A trailing blank, a slash
// instead of the dash, or a later position leave debug mode off.
INSTANTIATE_TEST_SUITE_P(Arguments, DebugSwitch,
                         ::testing::Values(TDebugSwitchCase{{"-debug"}, true}, TDebugSwitchCase{{"-DEBUG"}, true},
                                           TDebugSwitchCase{{"-DeBuG", "x"}, true}, TDebugSwitchCase{{}, false},
                                           TDebugSwitchCase{{"x", "-debug"}, false},
                                           TDebugSwitchCase{{"-debug "}, false},
                                           TDebugSwitchCase{{"/debug"}, false}));

// Here DialogAnswers is still empty, so the dialog counts as cancelled. The next two clicks take
// the path and then nullopt, and a cancel after a choice keeps that choice.
TEST_F(WizardFlow, NextLeadsToSelectionWhereOnlyTheDialogEnablesNext) {
  Start(Descriptor(""));
  FWizard->Next_ButtonClick();
  EXPECT_EQ(FScreen.Page, SelectDBPage);
  EXPECT_FALSE(FScreen.NextEnabled);

  FWizard->SelectDB_ButtonEditPropertiesButtonClick();  // dialog cancelled
  EXPECT_FALSE(FScreen.NextEnabled);
  EXPECT_TRUE(FWizard->DBFileName().empty());

  FScreen.DialogAnswers = {std::string("/data/client.fdb"), std::nullopt};
  FWizard->SelectDB_ButtonEditPropertiesButtonClick();
  EXPECT_TRUE(FScreen.NextEnabled);
  EXPECT_EQ(FWizard->DBFileName(), "/data/client.fdb");
  EXPECT_EQ(FScreen.DBFileText, "/data/client.fdb");

  FWizard->SelectDB_ButtonEditPropertiesButtonClick();  // cancelled again: the choice stays
  EXPECT_TRUE(FScreen.NextEnabled);
  EXPECT_EQ(FWizard->DBFileName(), "/data/client.fdb");
}

// BoxAnswers are used in order. No keeps CanClose false and leaves the page as it was; Yes on the
// second query sets it true. Cancel then makes exactly one close request.
TEST_F(WizardFlow, ClosingAsksUntilTheUpdateIsComplete) {
  Start(Descriptor(""));
  FScreen.BoxAnswers = {TModalResult::No, TModalResult::Yes};
  bool CanClose = true;
  FWizard->FormCloseQuery(CanClose);
  EXPECT_FALSE(CanClose);
  ASSERT_EQ(FScreen.Boxes.size(), 1U);
  EXPECT_EQ(FScreen.Boxes[0].Text, "Выйти из программы обновления?");
  EXPECT_EQ(FScreen.Boxes[0].Caption, "Выход");
  EXPECT_EQ(FScreen.Boxes[0].Icon, TMessageIcon::Question);
  EXPECT_EQ(FScreen.Boxes[0].Buttons, TMessageButtons::YesNo);
  EXPECT_EQ(FScreen.Page, InfoPage);

  FWizard->FormCloseQuery(CanClose);
  EXPECT_TRUE(CanClose);

  FWizard->Cancel_ButtonClick();
  EXPECT_EQ(FScreen.CloseRequests, 1);
}

// RunHandler shows each caught exception's message in an error box captioned with the application
// title. A final full stop is added to "Disk is full" but not to "Stop!".
TEST_F(WizardFlow, AnExceptionOutOfAHandlerIsShownWithTheApplicationTitle) {
  Start(Descriptor(""));
  FWizard->RunHandler([] { throw std::runtime_error("Disk is full"); });
  FWizard->RunHandler([] { throw std::runtime_error("Stop!"); });
  ASSERT_EQ(FScreen.Boxes.size(), 2U);
  EXPECT_EQ(FScreen.Boxes[0].Text, "Disk is full.");
  EXPECT_EQ(FScreen.Boxes[0].Caption, "Dbupdate");
  EXPECT_EQ(FScreen.Boxes[0].Icon, TMessageIcon::Error);
  EXPECT_EQ(FScreen.Boxes[1].Text, "Stop!");
}

}  // namespace
}  // namespace app
