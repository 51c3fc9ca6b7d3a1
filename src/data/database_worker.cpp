#include "data/database_worker.h"

#include "data/database/app_database.h"

namespace vovavev {

namespace {

thread_local const DatabaseWorker* currentWorker = nullptr;

} // namespace

DatabaseWorker::WorkerScope::WorkerScope(const DatabaseWorker* worker) : m_previous(currentWorker) {
    currentWorker = worker;
}

DatabaseWorker::WorkerScope::~WorkerScope() {
    currentWorker = m_previous;
}

DatabaseWorker::DatabaseWorker() {
    // One thread that never expires: every statement of the file runs there, one after another.
    m_worker.setMaxThreadCount(1);
    m_worker.setExpiryTimeout(-1);
}

DatabaseWorker::~DatabaseWorker() = default;

bool DatabaseWorker::onOwnWorker() const {
    return currentWorker == this;
}

DatabaseWorker& workerOf(AppDatabase& database) {
    return database;
}

} // namespace vovavev
