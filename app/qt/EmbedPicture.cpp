// Decodes a picture when the program is built and writes it as a C++ source that hands its pixels
// to the window (see EmbeddedPicture.h). It reads the picture with Qt's own image reader, the one
// the window used at start-up before, so the window shows the very same pixels.
//
// embed_picture PICTURE SOURCE FUNCTION
#include <QFileInfo>
#include <QImage>
#include <QString>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int PixelsPerLine = 8;

void WritePixels(std::ostream& AOut, const QImage& APicture) {
  char Pixel[16];
  int InLine = 0;
  for (int Y = 0; Y < APicture.height(); ++Y) {
    for (int X = 0; X < APicture.width(); ++X) {
      std::snprintf(Pixel, sizeof Pixel, "0x%08xu,", APicture.pixel(X, Y));
      AOut << (InLine == 0 ? "    " : " ") << Pixel;
      if (++InLine == PixelsPerLine) {
        AOut << '\n';
        InLine = 0;
      }
    }
  }
  if (InLine != 0) {
    AOut << '\n';
  }
}

void WriteSource(std::ostream& AOut, const QImage& APicture, const std::string& AFunction, const std::string& AFrom) {
  AOut << "// Made from " << AFrom << " by embed_picture when the program was built.\n"
       << "#include \"app/qt/EmbeddedPicture.h\"\n\n"
       << "namespace app {\nnamespace {\n\n"
       << "constexpr std::uint32_t Pixels[] = {\n";
  WritePixels(AOut, APicture);
  AOut << "};\n\n}  // namespace\n\n"
       << "TEmbeddedPicture " << AFunction << "() { return {" << APicture.width() << ", " << APicture.height()
       << ", Pixels}; }\n\n}  // namespace app\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: embed_picture PICTURE SOURCE FUNCTION\n", stderr);
    return 2;
  }
  const QString PicturePath = QString::fromLocal8Bit(argv[1]);
  const QImage Picture = QImage(PicturePath).convertToFormat(QImage::Format_RGB32);
  if (Picture.isNull()) {
    std::fprintf(stderr, "embed_picture: cannot read the picture %s\n", argv[1]);
    return 1;
  }
  const std::filesystem::path SourcePath(argv[2]);
  std::ofstream Source(SourcePath, std::ios::binary | std::ios::trunc);
  WriteSource(Source, Picture, argv[3], QFileInfo(PicturePath).fileName().toStdString());
  Source.close();
  if (!Source) {
    std::fprintf(stderr, "embed_picture: cannot write %s\n", argv[2]);
    std::error_code Ignored;
    std::filesystem::remove(SourcePath, Ignored);  // a half-written source would pass for a whole one
    return 1;
  }
  return 0;
}
