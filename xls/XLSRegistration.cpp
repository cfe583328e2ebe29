#include "XLSRegistration.h"

#include <memory>

#include "BIFF_Container.h"
#include "BIFF_FormulaCompiler.h"
#include "BIFF_Reader.h"
#include "BIFF_Writer.h"

void RegisterXLS() {
  TBIFFServices& services = BIFFServices();
  services.CreateReader = [](TBIFFContainer& container) -> std::unique_ptr<TBIFFReaderIntf> {
    return std::make_unique<TBIFFReader>(container);
  };
  services.CreateWriter = [](TBIFFContainer& container) -> std::unique_ptr<TBIFFWriterIntf> {
    return std::make_unique<TBIFFWriter>(container);
  };
  XLSFormulaServices().CreateHandler = [](TXLSWorkbook& workbook) -> std::unique_ptr<TXLSFormulaHandler> {
    return std::make_unique<TBIFFFormulaCompiler>(workbook);
  };
}
