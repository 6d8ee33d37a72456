#pragma once
// Which columns of a category hold text in the source code page (app/cell_text.h): in a base
// that the conversion made (its categories those of the target schema, in order), the phone
// columns of MASTERS and CLIENTS and ORDERS' "Срочно"; in any other base none.
#include <vector>

#include "app/cell_text.h"
#include "sbase/SBase2.h"

// One kind per cell of a row of cat (element 0 the ID).
std::vector<ColumnKind> ColumnKinds(const TBaseRec& base, const CatDataRec& cat);
