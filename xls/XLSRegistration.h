#pragma once
// The XLS library's part of the composition root: hands the BIFF reader and
// writer to the container (TBIFFServices), which names neither.
void RegisterXLS();
