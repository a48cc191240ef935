// Simulated ECR for the further receipt commands: adjustments with their
// worked-out amounts, option flags, user messages, the front station, user
// data kept per ECR, payment reversals, loyalty, merchant slips paged as
// configured (with oversize and no-progress switches), invoices and the
// e-documents. Every fiscal-printer-mode request (plain or encrypted) gets
// one reply group per command group of the request; other messages go to
// the base ECR.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "SimEcr.h"

namespace simecr {

// One command group of a fiscal-printer-mode request as the ECR saw it.
struct SimCommand {
    uint16_t subCommand = 0;
    Bytes group;                 // the group's value (its TLV list)
    std::vector<TlvItem> tlvs;   // the same, decoded
    const TlvItem* Find(uint32_t tag) const { return FindTlv(tlvs, tag); }
    std::vector<const TlvItem*> FindAll(uint32_t tag) const;
};

struct SimModeRequest {
    uint32_t type = 0;           // 0xFF8A89 or 0xFF8B89
    bool hasHandle = false;
    uint64_t handle = 0;
    Bytes body;                  // the request's flat TLV list
    std::vector<SimCommand> commands;
};

// One page of a merchant slip.
struct SimSlipPage {
    std::vector<std::string> lines;
    std::optional<uint32_t> advance;   // 0xDFEFE7 of the answer; absent when empty
};

class SimDocumentsEcr : public SimEcr {
public:
    explicit SimDocumentsEcr(EcrKey key = EcrKey::Rsa) : SimEcr(key) {}

    // Serves this ECR on a transport with the answer-type fault below.
    RequestHandler Handler();
    void Attach(SimTransport& transport) { transport.SetHandler(Handler()); }

    // ---- Switches ----
    // Return code of the first reply group (the others answer 0).
    void SetReturnCode(uint32_t code);
    // Answers without any reply group.
    void SetNoReplyGroups(bool on);
    // Reply groups whose return code and sub-command are one byte each (the
    // low byte), so that 1100 of them fit one answer; the index keeps its two
    // bytes, as positions run past 255.
    void SetCompactReplyGroups(bool on);
    // Reply groups without the command's own data (amounts, flags, station
    // answer, user data, loyalty process fields).
    void SetOmitReplyData(bool on);
    // A ticket table (0xDF74) with this total amount in every answer.
    void SetTicketTotal(std::optional<uint32_t> amount);
    // Answer error code (0xDFEF06) of mode answers.
    void SetModeErrorCode(uint16_t code);
    // The next answer comes as a message type of another family (0xFF8?8A).
    void SetWrongFamilyOnce();

    // What a percentage adjustment or loyalty discount worked out (6-byte BCD).
    void SetAdjustedAmount(uint32_t amount);
    // 0xDFEDE6 of the option-flags answer (default: the low 4 bytes of the
    // first flags sent).
    void SetOptionFlagsAnswer(std::optional<Bytes> value);
    // 0xDFED2D of the front-station answer (default: the data sent, reversed).
    void SetStationAnswer(std::optional<Bytes> value);
    // The user data that GetUserData returns (default: the last sent).
    void SetUserDataAnswer(std::optional<Bytes> value);
    Bytes StoredUserData() const;
    // The loyalty-process answer; a field left empty is not sent.
    void SetLoyaltyProcessAnswer(std::optional<uint16_t> command, std::optional<uint16_t> version,
                                 std::optional<Bytes> data);

    // Merchant slip: total length and the pages served in request order (the
    // last one again when asked for more).
    void SetSlip(uint32_t totalLength, std::vector<SimSlipPage> pages);
    // A slip whose every page advances by 0.
    void SetSlipNoProgress();
    // A slip of lines that pass the 6144-byte slip area before its end.
    void SetSlipOversize();

    // ---- Observations ----
    std::vector<SimModeRequest> ModeRequests() const;
    SimModeRequest LastModeRequest() const;
    size_t ModeRequestCount() const;

protected:
    void OnCommand(const SimRequest& request, SimAnswer* answer) override;

private:
    Bytes ReplyData(const SimCommand& c);
    Bytes SlipPage(const SimCommand& c);

    mutable std::mutex m_;
    bool wrongFamily_ = false;
    std::vector<SimModeRequest> seen_;
    uint32_t returnCode_ = 0;
    bool noGroups_ = false;
    bool compact_ = false;
    bool omitData_ = false;
    std::optional<uint32_t> ticketTotal_;
    uint16_t modeError_ = 0;
    uint32_t adjusted_ = 500;
    std::optional<Bytes> optionFlags_;
    std::optional<Bytes> station_;
    std::optional<Bytes> userDataAnswer_;
    Bytes userData_;
    std::optional<uint16_t> lpCommand_ = 2, lpVersion_ = 1;
    std::optional<Bytes> lpData_ = Bytes{0xAA, 0xBB};
    uint32_t slipTotal_ = 0;
    std::vector<SimSlipPage> slipPages_;
    size_t slipServed_ = 0;
};

}  // namespace simecr
