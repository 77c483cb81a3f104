// scan_window_test.cpp: the scan window's parts that need no display: the hit test, the skin
// builder (the shipped skin and broken ones), the layouts and the attribute values.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ui/layer/attributes.h"
#include "ui/layer/controls.h"
#include "ui/layer/dialog_builder.h"
#include "ui/layer/paint_manager.h"
#include "ui/scan/saoma_dlg.h"
#include "ui/scan/scan_window.h"
#include "tests/support/test_support.h"

namespace {

// ---- hit test ----

// A 400x300 client area, a 4-pixel size box on every side, a caption band 40 pixels high
// reaching to 10 pixels before the right edge.
const UIRect kClient{0, 0, 400, 300};
const UIRect kSizeBox{4, 4, 4, 4};
const UIRect kCaption{0, 0, 10, 40};

struct HitCase {
  const char* name;
  UIPoint point;
  bool zoomed;
  const char* controlClass;
  UIResult expected;
};

const HitCase kHitCases[] = {
    {"top left corner", {1, 1}, false, "HorizontalLayoutUI", kHtTopLeft},
    {"top right corner", {398, 2}, false, nullptr, kHtTopRight},
    {"top edge", {200, 3}, false, "LabelUI", kHtTop},
    {"bottom left corner", {0, 299}, false, nullptr, kHtBottomLeft},
    {"bottom right corner", {399, 297}, false, nullptr, kHtBottomRight},
    {"bottom edge", {200, 299}, false, nullptr, kHtBottom},
    {"left edge", {2, 150}, false, nullptr, kHtLeft},
    {"right edge", {397, 150}, false, nullptr, kHtRight},
    // The bottom and right tests are strict: R - S itself is no border, nor is S itself on the left.
    {"exactly right - sizebox", {396, 150}, false, nullptr, kHtClient},
    {"exactly bottom - sizebox", {200, 296}, false, nullptr, kHtClient},
    {"exactly left + sizebox", {4, 150}, false, nullptr, kHtClient},
    {"exactly top + sizebox, in caption", {200, 4}, false, "LabelUI", kHtCaption},
    // Maximised: no borders, the caption still drags.
    {"zoomed corner in caption", {1, 1}, true, "LabelUI", kHtCaption},
    {"zoomed right edge", {397, 150}, true, "VerticalLayoutUI", kHtClient},
    // Inside the caption, these classes keep their mouse input, in any letter case.
    {"caption button", {200, 20}, false, "ButtonUI", kHtClient},
    {"caption option", {200, 20}, false, "OptionUI", kHtClient},
    {"caption text", {200, 20}, false, "TextUI", kHtClient},
    {"caption button lower case", {200, 20}, false, "buttonui", kHtClient},
    {"caption label drags", {200, 20}, false, "LabelUI", kHtCaption},
    {"caption edit drags", {200, 20}, false, "EditUI", kHtCaption},
    {"caption without control", {200, 20}, false, nullptr, kHtClient},
    {"caption band ends before right margin", {391, 20}, false, "LabelUI", kHtClient},
    {"caption band last column", {389, 20}, false, "LabelUI", kHtCaption},
    {"below caption", {200, 40}, false, "LabelUI", kHtClient},
};

TEST(ScanWindowHitTest, FollowsSizeBoxAndCaption) {
  for (const HitCase& c : kHitCases) {
    EXPECT_EQ(ComputeHitTest(c.point, kClient, kSizeBox, kCaption, c.zoomed, c.controlClass), c.expected)
        << c.name;
  }
}

// ---- skin builder ----

std::string ShippedSkinFolder() {
  const std::string source = __FILE__;  // .../tests/unit/scan_window_test.cpp
  return source.substr(0, source.rfind("/tests/")) + "/ui/scan/skin";
}

class ScanWindowSkin : public ::testing::Test {
 protected:
  void TearDown() override { CPaintManagerUI::SetResourcePath(""); }

  CControlUI* Build(const std::string& folder, const char* file = kScanSkinFile) {
    CPaintManagerUI::SetResourcePath(folder.c_str());
    root_.reset(CDialogBuilder().Create(file, &manager_, nullptr));
    return root_.get();
  }

  CControlUI* Find(const char* name) { return root_ ? root_->FindByName(name) : nullptr; }

  CPaintManagerUI manager_;
  std::unique_ptr<CControlUI> root_;
};

TEST_F(ScanWindowSkin, ShippedSkinHasWhatTheWindowNeeds) {
  ASSERT_NE(Build(ShippedSkinFolder()), nullptr);
  CControlUI* field = Find("sminfo");
  ASSERT_NE(field, nullptr);
  EXPECT_STREQ(field->GetClass(), "EditUI");
  CControlUI* close = Find("closebtn");
  ASSERT_NE(close, nullptr);
  EXPECT_STREQ(close->GetClass(), "ButtonUI");
  // The caption band drives the drag; the size box the borders.
  EXPECT_GT(manager_.GetCaptionRect().bottom, 0);
  EXPECT_GT(manager_.GetSizeBox().left, 0);

  // Laid out at the skin's size, the close button sits in the caption band at the right and the
  // field below it; the title is a label, so it drags the window.
  root_->SetPos({0, 0, 460, 280});
  const UIRect& c = manager_.GetCaptionRect();
  const UIRect& button = close->GetPos();
  EXPECT_EQ(button.right, 460);
  EXPECT_LT(button.top, c.bottom);
  EXPECT_GE(field->GetPos().top, c.bottom);
  CControlUI* title = root_->FindAt({60, c.bottom / 2});
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(ComputeHitTest({60, c.bottom / 2}, {0, 0, 460, 280}, manager_.GetSizeBox(), c, false,
                           title->GetClass()),
            kHtCaption);
  EXPECT_EQ(root_->FindAt({button.left + 5, button.top + 5}), close);
}

TEST_F(ScanWindowSkin, BrokenSkinsBuildNothingAndLeaveTheWindowAlone) {
  struct BrokenSkin {
    const char* name;
    const char* text;
  };
  const BrokenSkin kBroken[] = {
      {"not XML", "this is not a skin"},
      {"unclosed element", "<Window caption=\"0,0,0,9\"><VerticalLayout></Window>"},
      {"root not a window", "<VerticalLayout><Edit name=\"sminfo\"/></VerticalLayout>"},
      {"window without control", "<Window caption=\"0,0,0,9\"><Font name=\"x\"/></Window>"},
      {"two root controls", "<Window caption=\"0,0,0,9\"><Control/><Control/></Window>"},
      {"unknown element", "<Window caption=\"0,0,0,9\"><VerticalLayout><Slider/></VerticalLayout></Window>"},
      {"child under a leaf", "<Window caption=\"0,0,0,9\"><Label><Edit name=\"sminfo\"/></Label></Window>"},
  };
  TempFolder folder;
  for (const BrokenSkin& skin : kBroken) {
    WriteFileBytes(folder.path() + kScanSkinFile, skin.text);
    EXPECT_EQ(Build(folder.path()), nullptr) << skin.name;
    EXPECT_EQ(manager_.GetCaptionRect().bottom, 0) << skin.name;
  }
  EXPECT_EQ(Build(folder.path() + "missing"), nullptr);
}

TEST_F(ScanWindowSkin, SkinWithoutScanFieldStillBuilds) {
  // Building succeeds; the window itself reports the missing "sminfo" as a wrong configuration.
  TempFolder folder;
  WriteFileBytes(folder.path() + kScanSkinFile,
                 "<Window size=\"300,200\"><VerticalLayout><Button name=\"closebtn\"/></VerticalLayout></Window>");
  ASSERT_NE(Build(folder.path()), nullptr);
  EXPECT_EQ(Find("sminfo"), nullptr);
  EXPECT_NE(Find("closebtn"), nullptr);
}

// ---- layout ----

TEST(ScanWindowLayout, FixedSizesFirstThenEqualSharesWithPaddingAndInset) {
  CVerticalLayoutUI column;
  column.SetAttribute("inset", "10,5,10,5");
  column.SetAttribute("childpadding", "2");
  auto add = [&column](std::initializer_list<std::pair<const char*, const char*>> attributes) {
    auto control = std::make_unique<CControlUI>();
    for (const auto& [name, value] : attributes) control->SetAttribute(name, value);
    CControlUI* raw = control.get();
    column.Add(std::move(control));
    return raw;
  };
  CControlUI* top = add({{"height", "40"}});
  CControlUI* stretchA = add({});
  CControlUI* narrow = add({{"height", "20"}, {"width", "50"}, {"padding", "3,4,0,6"}});
  CControlUI* stretchB = add({});
  column.SetPos({0, 0, 200, 200});
  // Inner 10..190 x 5..195 (190 high): fixed 40 + 20 + padding 10 + child padding 6 leave 114,
  // shared as 57 and 57.
  EXPECT_EQ(top->GetPos().top, 5);
  EXPECT_EQ(top->GetPos().bottom, 45);
  EXPECT_EQ(top->GetPos().left, 10);
  EXPECT_EQ(top->GetPos().right, 190);
  EXPECT_EQ(stretchA->GetPos().top, 47);
  EXPECT_EQ(stretchA->GetPos().Height(), 57);
  EXPECT_EQ(narrow->GetPos().top, 47 + 57 + 2 + 4);
  EXPECT_EQ(narrow->GetPos().left, 13);
  EXPECT_EQ(narrow->GetPos().Width(), 50);
  EXPECT_EQ(stretchB->GetPos().top, narrow->GetPos().bottom + 6 + 2);
  EXPECT_EQ(stretchB->GetPos().bottom, 195);
}

TEST(ScanWindowLayout, FindAtAnswersTheDeepestControl) {
  CHorizontalLayoutUI row;
  auto label = std::make_unique<CLabelUI>();
  auto button = std::make_unique<CButtonUI>();
  button->SetAttribute("width", "40");
  CLabelUI* labelRaw = label.get();
  CButtonUI* buttonRaw = button.get();
  row.Add(std::move(label));
  row.Add(std::move(button));
  row.SetPos({0, 0, 200, 30});
  EXPECT_EQ(row.FindAt({10, 10}), labelRaw);
  EXPECT_EQ(row.FindAt({170, 10}), buttonRaw);
  EXPECT_EQ(row.FindAt({170, 30}), nullptr);
}

// ---- the caller's buffer ----

TEST(ScanWindowResult, FitsTheBufferWithItsZeroByte) {
  std::vector<char> buffer(kTextBlockSize + 1, 'x');  // one guard byte beyond the buffer
  const std::string longest(kTextBlockSize, 'A');      // one byte more than fits
  CopyScanText(longest.data(), longest.size(), buffer.data());
  EXPECT_EQ(buffer[kTextBlockSize - 2], 'A');
  EXPECT_EQ(buffer[kTextBlockSize - 1], '\0');
  EXPECT_EQ(buffer[kTextBlockSize], 'x');

  std::fill(buffer.begin(), buffer.end(), '\0');
  CopyScanText("6201HQ0000000000000000000001", 28, buffer.data());
  EXPECT_STREQ(buffer.data(), "6201HQ0000000000000000000001");

  buffer[0] = 'k';
  CopyScanText("", 0, buffer.data());
  EXPECT_EQ(buffer[0], 'k');  // an empty scan leaves the buffer as it was
}

// ---- attribute values ----

TEST(ScanWindowAttributes, ReadOnlyWholeValues) {
  UIColor color = 0;
  EXPECT_TRUE(ParseColor("#FF1F6FEB", color));
  EXPECT_EQ(color, 0xFF1F6FEBu);
  EXPECT_TRUE(ParseColor("#1f6feb", color));
  EXPECT_EQ(color, 0xFF1F6FEBu);
  for (const char* bad : {"1F6FEB", "#1F6FE", "#GG1F6FEB", "#FF1F6FEB0", ""}) {
    color = 7;
    EXPECT_FALSE(ParseColor(bad, color)) << bad;
    EXPECT_EQ(color, 7u) << bad;
  }
  UIRect rect;
  EXPECT_TRUE(ParseRect("1, 2,3 ,4", rect));
  EXPECT_EQ(rect.right, 3);
  for (const char* bad : {"1,2,3", "1,2,3,4,5", "1,2,x,4", "", "1,,3,4"}) {
    EXPECT_FALSE(ParseRect(bad, rect)) << bad;
  }
  UISize size;
  EXPECT_TRUE(ParseSize("460,280", size));
  EXPECT_EQ(size.cy, 280);
  EXPECT_FALSE(ParseSize("460", size));
  bool flag = false;
  EXPECT_TRUE(ParseBool("true", flag));
  EXPECT_TRUE(flag);
  EXPECT_FALSE(ParseBool("yes", flag));
}

}  // namespace
