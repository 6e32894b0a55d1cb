// The chart's attributes and the native-window host without a window.

#include "editors/CChartViewUI.h"
#include "editors/CCircleProgressUI.h"
#include "editors/CWndUI.h"

#include <gtest/gtest.h>

namespace {

TEST(CChartViewUI, OnlyTheTwoViewNamesChangeTheView) {
  // The value is spelled "histpgram", and skins have to use it exactly so. Matching is case
  // sensitive: "Pie" is ignored and the view stays as it was.
  CChartViewUI chart;
  chart.SetAttribute(L"view", L"histpgram");
  EXPECT_EQ(CChartViewUI::kHistogram, chart.GetView());
  for (const wchar_t* other : {L"bars", L"Pie", L""}) {
    chart.SetAttribute(L"view", other);
    EXPECT_EQ(CChartViewUI::kHistogram, chart.GetView()) << other;
  }
  chart.SetAttribute(L"view", L"pie");
  EXPECT_EQ(CChartViewUI::kPie, chart.GetView());
  // Flags accept only lower-case "true", so "True" leaves showText off.
  chart.SetAttribute(L"showtext", L"True");
  chart.SetAttribute(L"showhtml", L"true");
  chart.SetAttribute(L"pillarimagewidth", L"12");
  EXPECT_FALSE(chart.Style().showText);
  EXPECT_TRUE(chart.Style().showHtml);
  EXPECT_EQ(12, chart.Style().pillarImageWidth);
}

TEST(CWndUI, WithoutAWindowPositionAndVisibilityChangeOnlyTheControl) {
  CWndUI host;
  host.SetPos(RECT{1, 2, 30, 40});
  host.SetVisible(false);
  EXPECT_EQ(nullptr, host.GetHWND());
  EXPECT_FALSE(host.IsVisible());
  // The position is stored even without a window: 30 - 1 = 29.
  EXPECT_EQ(29, host.GetWidth());
}

TEST(CCircleProgressUI, IsAProgressOfItsOwnClass) {
  CCircleProgressUI ring;
  EXPECT_STREQ(L"CircleProgress", ring.GetClass());
  // It still answers to its base's interface name, so code that looks for a Progress finds it.
  EXPECT_NE(nullptr, ring.GetInterface(L"Progress"));
}

}  // namespace
