// The build's maker of the empty-workbook template: writes the source of the
// constant bytes the program carries to the file named by its argument.
#include <cstdio>
#include <fstream>

#include "BIFF_Template.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: xls_template_gen <output.cpp>\n");
    return 2;
  }
  const std::string bytes = BuildEmptyWorkbookTemplate();
  std::string text = "// Made at build time by xls/BIFF_TemplateGen.cpp from BuildEmptyWorkbookTemplate().\n"
                     "#include \"BIFF_Template.h\"\n\nnamespace {\n\nconst unsigned char Bytes[" +
                     std::to_string(bytes.size()) + "] = {";
  char hex[8];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(hex, sizeof hex, "0x%02X,", static_cast<unsigned char>(bytes[i]));
    text += i % 16 == 0 ? "\n    " : " ";
    text += hex;
  }
  text += "\n};\n\n} // namespace\n\n"
          "std::string_view EmptyWorkbookTemplate() {\n"
          "  return std::string_view(reinterpret_cast<const char*>(Bytes), sizeof(Bytes));\n}\n";
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "xls_template_gen: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
