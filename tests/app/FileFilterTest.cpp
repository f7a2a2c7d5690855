/*
 * Checks how Windows-style filter lists, whose name and pattern fields are separated by NULs,
 * become FLTK chooser filters made of name-tab-pattern lines with letters bracketed to match
 * either case, and how those filters split into chooser rows. The dialog tests install
 * ScriptedDialog through gFileDialogOverride, so each request lands in gLastRequest and gets a
 * fixed answer; each test sets the override back to nullptr at its end.
 */
#include <gtest/gtest.h>

#include <FL/filename.H>

#include <string>

#include "app/FileDialogs.h"
#include "platform/FileDialog.h"
#include "tests/support/FileDialogKept.h"

namespace {

TEST(FileFilter, WindowsListBecomesFltkListMatchingAnyCase) {
  // The explicit length keeps the embedded NULs; building the string from the bare literal would
  // stop after the first name.
  const std::string win("PLY (*.ply)\0*.ply\0Meshes\0*.obj;*.stl\0\0", 37);
  auto filters = ParseWindowsFilter(win);
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[1].patterns.size(), 2u);
  const std::string fltk = ToFltkFilter(filters);
  // Each pair becomes name, tab, pattern, newline; two patterns are joined in braces with a comma,
  // and every letter becomes a two-case class such as [pP].
  EXPECT_EQ(fltk, "PLY (*.ply)\t*.[pP][lL][yY]\nMeshes\t{*.[oO][bB][jJ],*.[sS][tT][lL]}\n");
  const std::string ply = CaseInsensitivePattern("*.ply");
  // fl_filename_match honours the bracket classes, so upper and mixed case match while a different
  // letter does not.
  EXPECT_TRUE(fl_filename_match("scan.PLY", ply.c_str()));
  EXPECT_TRUE(fl_filename_match("scan.Ply", ply.c_str()));
  EXPECT_FALSE(fl_filename_match("scan.plx", ply.c_str()));
  EXPECT_TRUE(fl_filename_match("a.STL", "{*.[oO][bB][jJ],*.[sS][tT][lL]}"));
}

TEST(FileFilter, SpellingsOfOnePatternAreJoinedAndLongListsStayWithinTheChoosersBuffer) {
  const std::string win("PLY (*.ply)\0*.ply;*.PLY;*.Ply\0\0", 32);
  // Bracketing makes the three spellings identical, so only one pattern remains.
  EXPECT_EQ(ToFltkFilter(ParseWindowsFilter(win)), "PLY (*.ply)\t*.[pP][lL][yY]\n");
  // A hundred long extensions: FLTK's chooser copies a pattern into 1024 bytes unchecked.
  std::string many = std::string("Many") + '\0';
  for (int i = 0; i < 100; ++i) many += (i ? ";*.extension" : "*.extension") + std::to_string(i);
  many += std::string(1, '\0') + '\0';
  const std::string fltk = ToFltkFilter(ParseWindowsFilter(many));
  const size_t tab = fltk.find('\t');
  ASSERT_NE(tab, std::string::npos);
  // Measured from the tab, the pattern part and its newline must stay under 1024 bytes; a
  // bracketed pattern such as *.[eE][xX][tT][eE][nN][sS][iI][oO][nN]12 alone takes 40 bytes, about
  // 4000 for all hundred.
  EXPECT_LT(fltk.size() - tab, 1024u);
  EXPECT_EQ(fltk.compare(tab + 1, 14, "{*.extension0,"), 0);
  EXPECT_EQ(fltk.substr(fltk.size() - 2), "}\n");
}

TEST(FileFilter, FltkFormIsMadeCaseInsensitiveLineByLine) {
  // Only the part after each tab changes; a bare * has no letters and stays as it is.
  EXPECT_EQ(CaseInsensitiveFltkFilter("Images\t*.{png,bmp}\nAll\t*"),
            "Images\t*.{[pP][nN][gG],[bB][mM][pP]}\nAll\t*");
  EXPECT_TRUE(fl_filename_match("x.BMP", "*.{[pP][nN][gG],[bB][mM][pP]}"));
}

// What the chooser's filter list shows and matches, for both forms the program writes.
TEST(FileFilter, ChooserRowsShowPlainPatternsOnceAndMatchAnyCase) {
  const std::string exportRows("Stanford Polygon Format (*.ply)\0*.ply\0Meshes\0*.obj;*.stl\0\0", 58);
  const auto rows = ChooserRows(ToFltkFilter(ParseWindowsFilter(exportRows)));
  ASSERT_EQ(rows.size(), 2u);
  // This name already shows its pattern, so its label is left alone, while Meshes gains its plain
  // pattern list in parentheses.
  EXPECT_EQ(rows[0].label, "Stanford Polygon Format (*.ply)");
  EXPECT_EQ(rows[1].label, "Meshes ({*.obj,*.stl})");
  EXPECT_TRUE(fl_filename_match("scan.PLY", rows[0].pattern.c_str()));
  EXPECT_TRUE(fl_filename_match("part.Stl", rows[1].pattern.c_str()));
  // A line with no tab serves as both label and pattern, as the third row shows.
  const auto many = ChooserRows(CaseInsensitiveFltkFilter(
      "All\t*.{ply,stl,obj,off,3ds,wrl,x3d,iv,ctm,vtk,dcm,xyz,asc,pts}\nIFC (ifc)\t*.ifc\n*.txt"));
  ASSERT_EQ(many.size(), 3u);
  EXPECT_EQ(many[0].label, "All");  // too many patterns to read
  EXPECT_TRUE(fl_filename_match("a.DCM", many[0].pattern.c_str()));
  EXPECT_EQ(many[1].label, "IFC (ifc)");  // names its own
  EXPECT_TRUE(fl_filename_match("b.IFC", many[1].pattern.c_str()));
  EXPECT_EQ(many[2].label, "*.txt");
  EXPECT_EQ(PlainPattern("{*.[oO][bB][jJ],*.[sS][tT][lL]}"), "{*.obj,*.stl}");
}

FileDialogRequest gLastRequest;
// Keeps the request for the assertions and answers as a user who chose two files with the filter
// at index 2.
FileDialogResult ScriptedDialog(const FileDialogRequest& request) {
  gLastRequest = request;
  FileDialogResult r;
  r.chosen = true;
  r.paths = {"/tmp/a.ply", "/tmp/b.ply"};
  r.filterIndex = 2;
  return r;
}

TEST(MultiFileChooser, RemembersTheFilterChosenLastTime) {
  FileDialogKept kept;
  gFileDialogOverride = ScriptedDialog;
  EXPECT_EQ(ShowMultiFileChooser("Open Mesh, PointCloud or Image File", "A\t*.a\nB\t*.b\nC\t*.c", nullptr), 2);
  EXPECT_EQ(gLastRequest.filterIndex, 0);
  EXPECT_EQ(ChosenFiles()[1], "/tmp/b.ply");
  ShowMultiFileChooser("again", "A\t*.a\nB\t*.b\nC\t*.c", nullptr);
  EXPECT_EQ(gLastRequest.filterIndex, 2);  // same filter: reopens where the user ended
  ShowMultiFileChooser("other", "D\t*.d", nullptr);
  EXPECT_EQ(gLastRequest.filterIndex, 0);  // a different filter starts at the first entry
  gFileDialogOverride = nullptr;
}

TEST(OpenFileRecord, SetupResetsTheRecordAndSaveShowsASaveDialog) {
  FileDialogKept kept;
  gOpenFileName.title = "x";
  gOpenFileName.file = "old";
  SetupFileDialog();
  EXPECT_EQ(gOpenFileName.title, "Open File");
  EXPECT_TRUE(gOpenFileName.file.empty());
  EXPECT_EQ(gOpenFileName.flags, kPathMustExist | kFileMustExist);
  gFileDialogOverride = ScriptedDialog;
  gOpenFileName.filter = std::string("PLY\0*.ply\0\0", 11);
  EXPECT_TRUE(ShowSaveFileDialog());
  EXPECT_EQ(gLastRequest.kind, FileDialogKind::Save);
  EXPECT_EQ(gLastRequest.title, "Save File As");  // a save left without a title of its own
  EXPECT_EQ(gLastRequest.fltkFilter, "PLY\t*.[pP][lL][yY]\n");
  EXPECT_EQ(gOpenFileName.file, "/tmp/a.ply");
  // The record keeps one more than the dialog's index: the 2 returned becomes 3 here, and the next
  // open passes 2 back.
  EXPECT_EQ(gOpenFileName.filterIndex, 3);
  // The same list opens on the row chosen last time, and in the folder of the file chosen.
  SetupFileDialog();
  gOpenFileName.filter = std::string("PLY\0*.ply\0\0", 11);
  gOpenFileName.title = "Open This";
  EXPECT_TRUE(ShowOpenFileDialog());
  EXPECT_EQ(gLastRequest.filterIndex, 2);
  EXPECT_EQ(gLastRequest.title, "Open This");
  // SetupFileDialog cleared the file name, yet the folder of /tmp/a.ply is still offered.
  EXPECT_EQ(gLastRequest.directory, "/tmp/");
  gFileDialogOverride = nullptr;
}

}  // namespace
