// lumora-tour: the headless tour of the application against the simulated service as it
// runs by itself, paced for a person to watch (the service configuration comes from
// $LUMORA_SERVICES).
//   lumora-tour [picture folder [control address]]
//                                          runs the tour; exit status 0 when every step
//                                          passed. With the service's control address
//                                          (http://host:port) the flower step asks the
//                                          service for a notice instead of waiting for
//                                          the world's next one (minutes apart)
//   lumora-tour --services <address line> <file>
//                                          writes the service configuration for the
//                                          simulated service's address line and exits
//   lumora-tour --qr <text> <file.png>     writes a picture of the text's QR code (the
//                                          QR login's page address, for the camera)
#include "LumoraModel/model/LMServiceConfig.h"
#include "demo/tour/ShellTour.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Json.h"

#include <png.h>
#include <qrencode.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The code of `text`, 6 pixels a module with a quiet zone of four modules, black on white
// in the middle of a grey 320 x 320 picture (a camera's view of it).
bool WriteQrPicture(const std::string& text, const char* file) {
    std::unique_ptr<QRcode, void (*)(QRcode*)> code(
        QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0,
                          QR_ECLEVEL_M),
        QRcode_free);
    constexpr int kSide = 320, kModule = 6;
    if (!code || (code->width + 8) * kModule > kSide) return false;
    std::vector<unsigned char> pixels(static_cast<size_t>(kSide) * kSide, 200);
    const int quiet = (code->width + 8) * kModule, origin = (kSide - quiet) / 2;
    for (int y = 0; y < quiet; ++y)
        std::memset(&pixels[static_cast<size_t>(origin + y) * kSide + origin], 255, static_cast<size_t>(quiet));
    const int left = origin + 4 * kModule;
    for (int my = 0; my < code->width; ++my)
        for (int mx = 0; mx < code->width; ++mx) {
            if (!(code->data[my * code->width + mx] & 1)) continue;
            for (int y = 0; y < kModule; ++y)
                std::memset(&pixels[static_cast<size_t>(left + my * kModule + y) * kSide + left + mx * kModule], 0,
                            kModule);
        }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = kSide;
    image.height = kSide;
    image.format = PNG_FORMAT_GRAY;
    return png_image_write_to_file(&image, file, 0, pixels.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--services") == 0) {
        const auto addresses = foundation::Json::parse(argv[2], nullptr, false);
        if (!addresses.is_object()) {
            std::fprintf(stderr, "lumora-tour: the address line is no JSON object\n");
            return 2;
        }
        return LMServiceConfig::write(argv[3], LMServiceConfig::forSimulatedService(addresses)) ? 0 : 1;
    }
    if (argc == 4 && std::strcmp(argv[1], "--qr") == 0) {
        if (WriteQrPicture(argv[2], argv[3])) return 0;
        std::fprintf(stderr, "lumora-tour: no QR picture of that text could be written\n");
        return 1;
    }
    TourOptions options;
    options.paced = true;
    options.pictures = argc > 1 ? argv[1] : "tour";
    if (argc > 2) {
        const std::string control = argv[2];
        options.askForNotice = [control] {
            foundation::HttpRequest request;
            request.url = control + "/world/notice";
            request.method = "POST";
            request.body = std::string("{}");
            request.contentType = "application/json";
            const foundation::HttpResponse answer = foundation::HttpClient::shared().sendSynchronously(request);
            if (!answer.completed() || answer.status != 200)
                std::fprintf(stderr, "lumora-tour: the service sent no flower notice (%d %s)\n", answer.status,
                             answer.errorText.c_str());
        };
    }
    options.line = [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    };
    return ShellTour(options).run() == 0 ? 0 : 1;
}
