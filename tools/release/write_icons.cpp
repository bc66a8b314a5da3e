// tumblora-icons: writes the application's icon (drawn in code, as the program shows it) as PNG
// files into an icon theme folder, one per standard size:
//
//   tumblora-icons <theme folder> <icon name>   writes <theme folder>/<n>x<n>/apps/<icon name>.png
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "context/context.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tumblora-icons <theme folder> <icon name>\n";
    return 1;
  }
  const std::filesystem::path theme = argv[1];
  const std::string name = argv[2];
  for (const uint32_t size : {16u, 24u, 32u, 48u, 64u, 128u, 256u}) {
    const tumblora::Icon icon = tumblora::application_icon(size);
    const std::string side = std::to_string(size);
    const auto folder = theme / (side + "x" + side) / "apps";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
        icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
        static_cast<int>(icon.height), static_cast<int>(icon.width * 4), nullptr, nullptr);
    GError* failure = nullptr;
    const auto path = folder / (name + ".png");
    const bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", &failure, nullptr);
    g_object_unref(pixbuf);
    if (!saved) {
      std::cerr << "tumblora-icons: cannot write " << path.string() << ": "
                << (failure ? failure->message : "unknown error") << "\n";
      if (failure) g_error_free(failure);
      return 1;
    }
  }
  return 0;
}
