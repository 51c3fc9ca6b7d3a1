#include "backup_reading.h"
#include "data/api_client.h"

using namespace vovavev;

// A server's answer to a sync, as the program reads it before replacing the account's rows with it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray answer(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const SyncSnapshot snapshot = ApiClient::readSyncAnswer(answer);
        readEveryRecord(snapshot.rows);
    } catch (const ApiException& failure) {
        // Every refusal of an answer is the one sync failure, never an empty account.
        FUZZ_CHECK(failure.message() == syncFailedMessage, fuzzText(data, size));
    }
    return 0;
}
