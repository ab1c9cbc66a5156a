#pragma once
// Resource ids of the personnel dialogs (Personnel.rc).
#define IDD_VALID_DATE 474
#define IDC_VALID_DATE_PICKER 1563
#define IDD_CAPTURE_CARD 485
#define IDC_CAPTURE_CARD_TEXT 1369
