#pragma once
// Room for rows that are about to be added: while a known number of rows arrives, a category's
// columns then neither grow step by step nor copy themselves at each step (nor touch fresh
// memory for every copy). A hint only: the base and its rows are the same with or without it.
#include <cstdint>
#include <string>

#include "sbase/SBase2.h"

// Room in every column of CatName for Rows more rows. False, with nothing changed, when there is
// no such category or the memory could not be had: the columns then grow as rows come.
bool ReserveRows(TBaseRec& Base, const std::string& CatName, std::int32_t Rows);
