#include "platform/WaveInDriver.h"
#include "platform/linux/PortAudioDriver.h"
#include "platform/linux/PulseDriver.h"

namespace
{

// The sound server's own protocol wherever a server answers; PortAudio on
// ALSA only where none does, since starting it probes every ALSA plugin.
// The choice is made at every open, so a server that comes up later is
// used from the next block on.
class SystemDriver : public WaveInDriver
{
public:
    MMRESULT Open(UINT DeviceId, const WAVEFORMATEX& Format,
                  std::unique_ptr<WaveInStream>& Stream) override
    {
        if (std::optional<MMRESULT> served = ThePulseDriver().Open(DeviceId, Format, Stream))
            return *served;
        return ThePortAudioDriver().Open(DeviceId, Format, Stream);
    }
};

} // namespace

WaveInDriver& SystemWaveInDriver()
{
    static SystemDriver system;
    return system;
}
