/* The peer writer of an export: libxlsxwriter in constant-memory mode writing
 * the same header and values as the benchmark table of scripts/bench-export
 * (generated here, not read from the database).
 *   xlsxwriter_peer FILE [ROWS] */
#include <stdio.h>
#include <stdlib.h>

#include <xlsxwriter.h>

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s FILE [ROWS]\n", argv[0]);
    return 2;
  }
  const long rows = argc > 2 ? atol(argv[2]) : 1000000;
  lxw_workbook_options options = {.constant_memory = LXW_TRUE, .tmpdir = NULL};
  lxw_workbook* book = workbook_new_opt(argv[1], &options);
  lxw_worksheet* sheet = workbook_add_worksheet(book, "BENCH");
  static const char* header[] = {"ID", "QTY", "PRICE", "RATIO", "CODE", "S1", "S2", "S3", "S4", "S5"};
  for (int c = 0; c < 10; ++c) worksheet_write_string(sheet, 0, (lxw_col_t)c, header[c], NULL);
  char text[32];
  for (long g = 1; g <= rows; ++g) {
    const lxw_row_t r = (lxw_row_t)g;
    /* The same values as the table's definition in scripts/bench-export. */
    worksheet_write_number(sheet, r, 0, (double)g, NULL);
    worksheet_write_number(sheet, r, 1, (double)(g % 1000), NULL);
    worksheet_write_number(sheet, r, 2, (double)(g % 100000) / 100.0, NULL);
    worksheet_write_number(sheet, r, 3, (double)g / 7.0, NULL);
    worksheet_write_number(sheet, r, 4, (double)(g * 13 % 9973), NULL);
    for (int k = 1; k <= 5; ++k) {
      snprintf(text, sizeof text, "item %ld", (g * (2 * k + 1)) % 1000);
      worksheet_write_string(sheet, r, (lxw_col_t)(4 + k), text, NULL);
    }
  }
  if (workbook_close(book) != LXW_NO_ERROR) {
    fprintf(stderr, "xlsxwriter failed\n");
    return 1;
  }
  return 0;
}
