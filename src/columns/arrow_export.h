// A finished column handed to another library through the Arrow C data interface, without a
// copy: every array or stream exported holds the column until its consumer releases it, from
// whichever thread it likes.
#pragma once

#include <memory>

#include "columns/arrow_c.h"
#include "columns/column_run.h"

namespace vorlet::columns {

// Fill `out` (which the consumer owns); throw std::bad_alloc when nothing could be made.
void export_schema(const ResultColumn& column, ArrowSchema* out);
void export_array(std::shared_ptr<const ResultColumn> column, ArrowArray* out);
// A stream of the one array, then its end.
void export_stream(std::shared_ptr<const ResultColumn> column, ArrowArrayStream* out);

}  // namespace vorlet::columns
