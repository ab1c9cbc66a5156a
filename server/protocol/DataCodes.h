#pragma once
// The rows of the data callback's table (DataDispatch.h) that this module
// serves, put into the table at start-up.

// Accounts (5, 6), the operation log (13 with value 1), persons (14, 15),
// head portraits (17, 18) and the empty code 4.
void RegisterTableDataCodes();

// Code 13 with value 1 (the operation log), for the row that also lists the
// devices' record files.
int OperationLogQueryCode(void* data, int* out);
