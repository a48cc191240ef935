// Every form on the frame, as the generated cases drive it.
#pragma once

#include <vector>

#include "FormCases.h"

namespace formtest {

// The PLU writer leaves out the modification time its reader requires.
inline std::string AddLastModified(const std::string& text) {
    return "{\"lastModified\":0," + text.substr(1);
}

inline const std::vector<Case>& AllCases() {
    static const std::vector<Case> cases = {
        {"TaxRates", &kTaxRateList, 3, 0, 0, nullptr, nullptr},
        {"Departments v0", &kDepartmentList, 3, 0, 0, nullptr, nullptr},
        {"Departments v1", &kDepartmentList, 3, 1, 1, nullptr, nullptr},
        {"Exchanges", &kExchangeList, 2, 0, 0, nullptr, nullptr},
        {"ExchangeProfiles", &kExchangeProfileList, 4, 0, 0, nullptr, nullptr},
        {"TicketHeader", &kTicketHeaderForm, -1, 0, 0, nullptr, nullptr},
        {"UserMessages", &kUserMessageList, 3, 0, 0, nullptr, nullptr},
        {"UserMessagesEx", &kUserMessageExList, 2, 0, 0, nullptr, nullptr},
        {"Cashiers", &kCashierList, 3, 0, 0, nullptr, nullptr},
        {"ReturnCodes", &kReturnCodeList, 3, 0, 0, nullptr, nullptr},
        {"PluRecord", &kPluRecordForm, -1, 0, 0, nullptr, nullptr, AddLastModified},
        {"PluGroups", &kPluGroupList, 3, 0, 0, nullptr, nullptr},
        {"PaymentApplications", &kApplicationList, 3, 0, 0, nullptr, nullptr},
        {"LoyaltyServices", &kLoyaltyServiceList, 1, 0, 0, nullptr, nullptr},
        {"LoyaltyServiceReq", &kLoyaltyServiceReqForm, -1, 0, 0, nullptr, nullptr},
        {"InvoiceInfo v0", &kInvoiceInfoForm, -1, 0, 0, nullptr, nullptr},
        {"InvoiceInfo v1", &kInvoiceInfoForm, -1, 1, 1, nullptr, nullptr},
    };
    return cases;
}

}  // namespace formtest
