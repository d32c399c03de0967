#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "app/WindowDesign.h"

namespace app {
namespace {

// Both windows lay themselves out from the design: a fault in it shows on the screen of each,
// as a control cut off by its parent or lying over another, or one a window cannot find.

constexpr int FirstId = static_cast<int>(TControlId::UpdateLogo_Image);
constexpr int LastId = static_cast<int>(TControlId::DebugMode_Label);

// The client area a control stands in, in that area's own coordinates.
TControlPlace AreaOf(const std::optional<TControlId>& AParent) {
  if (!AParent) {
    return {0, 0, WindowClientWidth, WindowClientHeight};
  }
  const TControlPlace& Parent = DesignOf(*AParent).Place;
  return {0, 0, Parent.Width, Parent.Height};
}

// How far two places lie over each other, the lesser of across and down; none when they do not.
int OverlapOf(const TControlPlace& AOne, const TControlPlace& AOther) {
  const int Across = std::min(AOne.Left + AOne.Width, AOther.Left + AOther.Width) - std::max(AOne.Left, AOther.Left);
  const int Down = std::min(AOne.Top + AOne.Height, AOther.Top + AOther.Height) - std::max(AOne.Top, AOther.Top);
  return std::max(std::min(Across, Down), 0);
}

TEST(WindowDesign, HoldsEachControlOnceUnderANameOfItsOwn) {
  // The Win32 window looks each control up by its identifier, the Qt window finds it by its name.
  EXPECT_EQ(ControlDesigns.size(), static_cast<std::size_t>(LastId - FirstId + 1));
  for (int Id = FirstId; Id <= LastId; ++Id) {
    std::size_t Count = 0;
    for (const TControlDesign& Design : ControlDesigns) {
      Count += static_cast<int>(Design.Id) == Id ? 1 : 0;
    }
    EXPECT_EQ(Count, 1U) << "control " << Id;
  }
  std::set<std::string_view> Names;
  for (const TControlDesign& Design : ControlDesigns) {
    EXPECT_FALSE(Design.Name.empty()) << static_cast<int>(Design.Id);
    EXPECT_TRUE(Names.insert(Design.Name).second) << Design.Name;
  }
}

TEST(WindowDesign, EachControlLiesInsideItsParentMadeBeforeIt) {
  std::set<TControlId> Made;
  for (const TControlDesign& Design : ControlDesigns) {
    if (Design.Parent) {
      EXPECT_TRUE(Made.contains(*Design.Parent)) << Design.Name << ": its parent comes first";
    }
    const TControlPlace Area = AreaOf(Design.Parent);
    const TControlPlace& Place = Design.Place;
    EXPECT_TRUE(Place.Left >= 0 && Place.Top >= 0 && Place.Width >= 0 && Place.Height >= 0 &&
                Place.Left + Place.Width <= Area.Width && Place.Top + Place.Height <= Area.Height)
        << Design.Name << " at " << Place.Left << "," << Place.Top << " " << Place.Width << "x" << Place.Height
        << " in " << Area.Width << "x" << Area.Height;
    Made.insert(Design.Id);
  }
}

TEST(WindowDesign, SiblingsOverlapOnlyAtTheDesignedSeams) {
  // The notebook's pages take all of it, one shown at a time.
  const TControlPlace Notebook = AreaOf(TControlId::UpdatePages_Notebook);
  std::size_t Pages = 0;
  for (const TControlDesign& Design : ControlDesigns) {
    if (Design.Parent == TControlId::UpdatePages_Notebook) {
      ++Pages;
      EXPECT_TRUE(Design.Place.Left == 0 && Design.Place.Top == 0 && Design.Place.Width == Notebook.Width &&
                  Design.Place.Height == Notebook.Height)
          << Design.Name;
    }
  }
  EXPECT_EQ(Pages, 3U);

  // The logo, the notebook and the tools panel meet on a pixel's width, as they were first drawn.
  using TPair = std::pair<std::string_view, std::string_view>;
  const std::map<TPair, int> Seams = {
      {{"UpdateLogo_Image", "UpdatePages_Notebook"}, 1},
      {{"UpdateLogo_Image", "UpdateTools_Panel"}, 1},
      {{"UpdatePages_Notebook", "UpdateTools_Panel"}, 1},
  };
  std::map<TPair, int> Overlapping;
  for (std::size_t One = 0; One < ControlDesigns.size(); ++One) {
    for (std::size_t Other = One + 1; Other < ControlDesigns.size(); ++Other) {
      const TControlDesign& A = ControlDesigns[One];
      const TControlDesign& B = ControlDesigns[Other];
      if (A.Parent == B.Parent && A.Parent != TControlId::UpdatePages_Notebook) {
        if (const int Overlap = OverlapOf(A.Place, B.Place); Overlap > 0) {
          Overlapping[{A.Name, B.Name}] = Overlap;
        }
      }
    }
  }
  EXPECT_EQ(Overlapping, Seams);
}

}  // namespace
}  // namespace app
