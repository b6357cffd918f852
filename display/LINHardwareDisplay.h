#pragma once

#include "display/HardwareDisplay.h"
#include "linapi/VornApi.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// The box of one LIN hardware channel; reads every value through the LIN API. API failures
// are never raised: a failed query shows "?" and a failed command changes nothing.
class TLINHardwareDisplay : public THardwareDisplay {
public:
    // `top` is the row's top plus HwTopOffset; the box itself starts InfoRowHeight above.
    TLINHardwareDisplay(IDisplayHost& host, THwHandle hHw, int top, int left);
    ~TLINHardwareDisplay() override;

    THwHandle Handle() const { return m_hHw; }

    void ShowInfo(TDisplaymode dm) override;
    TInfoRows ViewRows(TDisplaymode dm) override;
    // The status view's bus error counts, one row per kind of error.
    std::vector<TInfoSection> DetailSections(TDisplaymode dm) override;
    // "Channel 1 of VORN-USB, Master, 19200 bit/s, Active" in the current language.
    QString Summary() override;
    void SetHwType() override;
    bool Valid() override;
    // Resets the channel through its first connected client.
    void Reset() override;
    // Asks every client on the channel to close its window and removes it from the API.
    void KillAllClients() override;

    // Asks the channel's hardware to identify itself (blink); false when the API refused.
    bool Identify();

private:
    // ID, device, channel, mode, bus state, bit rate: the language's texts and the box's own
    // number texts, pointed to rather than copied.
    struct TStatusView {
        std::array<const QString*, RowCount> Params{};
        std::array<const QString*, RowCount> Values{};
        std::optional<TColor> BusColor;
        TInfoRows Rows() const;
    };

    // The text of a number the status view shows, formatted again only when the number
    // changed: nearly every poll reads what the poll before it read.
    class TNumberText {
    public:
        template <typename TFormat>
        const QString& Of(const std::optional<std::int32_t>& value, TFormat format) {
            if (!m_formatted || value != m_value) {
                m_text = format(value);
                m_value = value;
                m_formatted = true;
            }
            return m_text;
        }

    private:
        bool m_formatted = false;
        std::optional<std::int32_t> m_value;
        QString m_text;
    };

    void ShowName();
    TStatusView ReadStatus() const;
    TInfoRows FilterRows() const;
    struct TBusErrorCounts {
        bool Ok = false; // false: the query failed, every count shows "?"
        std::array<std::uint32_t, LIN_BUS_ERROR_KINDS> Counts{};
        bool operator==(const TBusErrorCounts&) const = default;
    };
    TBusErrorCounts ReadBusErrorCounts() const;
    TInfoSection BusErrorSection(const TBusErrorCounts& errors) const;
    bool ShowsBusErrors(const TBusErrorCounts& errors) const;

    THwHandle m_hHw;
    mutable TNumberText m_idText, m_deviceText, m_channelText, m_bitRateText;
    std::optional<TBusErrorCounts> m_shownBusErrors; // what the shown section was built from
};

// The name a channel's box shows: its own name, else its model's, else "Unknown".
QString HardwareDisplayName(THwHandle hw);
