/*
 * Enables a driver, indexes its function table for Call, and disables it on destruction.
 */
#include "sim/engine/driver.h"

#include "sim/fault.h"

namespace sim {

Driver::Driver(EntryPoint entryPoint)
    : enabled_{CallDriver(entryPoint, DDI_DRIVER_VERSION_NT5, sizeof data_, &data_) != FALSE} {
    if (!enabled_) return;
    for (const DRVFN& row : Table()) {
        // The range is checked first, because Has throws for an index beyond the array.
        if (row.iFunc >= INDEX_LAST || !row.pfn || Has(row.iFunc)) {
            Fault("entry %u of the driver's table is unknown, null or there twice", row.iFunc);
        }
        entries_[row.iFunc] = row.pfn;
    }
}

Driver::~Driver() {
    // After a refused enabling the entries are all null, so nothing is called.
    if (Has(INDEX_DrvDisableDriver)) Call<INDEX_DrvDisableDriver>();
}

PFN Driver::Entry(ULONG index) const {
    if (!Has(index)) Fault("the driver has no entry %u", index);
    return entries_[index];
}

}  // namespace sim
