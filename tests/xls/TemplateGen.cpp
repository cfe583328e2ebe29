// Writes the source of the constant template bytes to standard output:
//   xls_template_gen > xls/BIFF_TemplateData.cpp
#include <cstdio>

#include "BIFF_Template.h"

// The array bound is printed from the actual size, so sizeof in the generated accessor yields the
// template's length.
int main() {
  const std::string bytes = BuildEmptyWorkbookTemplate();
  std::printf("// Made by tests/xls/TemplateGen.cpp; TemplateTest checks that it still matches.\n");
  std::printf("#include \"BIFF_Template.h\"\n\nnamespace {\n\nconst unsigned char Bytes[%zu] = {", bytes.size());
  // Breaks the line before bytes 0, 16, 32 and so on. The cast keeps 0xFF from being sign-extended
  // where char is signed.
  for (std::size_t i = 0; i < bytes.size(); ++i)
    std::printf("%s0x%02X,", i % 16 == 0 ? "\n    " : " ", static_cast<unsigned char>(bytes[i]));
  std::printf("\n};\n\n} // namespace\n\n");
  std::printf("std::string_view EmptyWorkbookTemplate() {\n"
              "  return std::string_view(reinterpret_cast<const char*>(Bytes), sizeof(Bytes));\n}\n");
  return 0;
}
