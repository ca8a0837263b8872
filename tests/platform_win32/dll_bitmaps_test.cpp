// The plug-in DLL carries every bitmap of the editor as a resource, at the
// size the editor's layout was made for. The DLL's path is the first argument.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string gDllPath;

TEST(DllBitmaps, EveryBitmapLoadsAtItsSize) {
  HMODULE module = LoadLibraryA(gDllPath.c_str());
  ASSERT_NE(module, nullptr) << gDllPath;
  const struct {
    int id, width, height;
  } table[] = {{130, 276, 189}, {133, 276, 189}, {122, 78, 4914}, {117, 78, 780},  {120, 12, 76},
               {121, 12, 76},   {124, 12, 75},   {123, 12, 75},   {131, 174, 189}, {144, 174, 189},
               {141, 12, 189},  {143, 7, 189},   {138, 7, 16},    {136, 7, 16},    {139, 7, 16},
               {137, 7, 16},    {135, 32, 18},   {142, 14, 80}};
  for (const auto& entry : table) {
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageA(module, MAKEINTRESOURCEA(entry.id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    ASSERT_NE(bitmap, nullptr) << entry.id;
    BITMAP info{};
    GetObjectA(bitmap, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, entry.width) << entry.id;
    EXPECT_EQ(info.bmHeight, entry.height) << entry.id;
    DeleteObject(bitmap);
  }
  EXPECT_EQ(LoadImageA(module, MAKEINTRESOURCEA(999), IMAGE_BITMAP, 0, 0, 0), nullptr);
  FreeLibrary(module);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc < 2) return 2;
  gDllPath = argv[1];
  // CMake hands over a Unix path; Wine shows the Unix root as drive Z:.
  if (!gDllPath.empty() && gDllPath[0] == '/') {
    for (char& c : gDllPath) {
      if (c == '/') c = '\\';
    }
    gDllPath = "Z:" + gDllPath;
  }
  return RUN_ALL_TESTS();
}
