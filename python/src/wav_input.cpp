// SPDX-License-Identifier: MIT
#include "wav_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "hosting/fd_wav_input.h"

namespace py = pybind11;

namespace adpcmdec_py {
namespace {

constexpr size_t kReadError = static_cast<size_t>(-1);

class MemoryInput final : public WavInput {
public:
    explicit MemoryInput(py::handle obj) : view_(obj) {}
    const BufferView *memory() const override { return &view_; }
    bool sizeKnown() const override { return true; }
    bool seekable() const override { return true; }
    void close() override { view_.release(); }

private:
    BufferView view_;
};

// A file the package opens itself, read through the shared descriptor
// input (hosting/fd_wav_input.h). The callbacks run without the GIL; reads
// look for signals through the descriptor input's stop check.
class PathInput final : public WavInput {
public:
    // An error names the file as os.fspath() gives it, as open() does.
    explicit PathInput(py::handle path) : name_(py::reinterpret_steal<py::object>(PyOS_FSPath(path.ptr()))) {
        if (!name_) throw py::error_already_set();
        PyObject *encoded = nullptr;
        if (!PyUnicode_FSConverter(path.ptr(), &encoded)) throw py::error_already_set();
        const std::string file = PyBytes_AS_STRING(encoded);
        Py_DECREF(encoded);
        int error = 0;
        // Opening a FIFO waits for its writer; Ctrl+C stops the wait.
        InterruptCheck check;
        {
            py::gil_scoped_release unlocked;
            do {
                fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            } while (fd_ < 0 && errno == EINTR && !check.poll(true));
            error = fd_ < 0 ? errno : input_.attach(fd_, &stopCheck, this);
            if (error && fd_ >= 0) {
                ::close(fd_);
                fd_ = -1;
            }
        }
        check.raiseIfInterrupted();
        if (error) raiseErrno(error);
    }
    ~PathInput() override {
        if (fd_ >= 0) ::close(fd_);
    }

    bool sizeKnown() const override { return input_.regular(); }
    bool seekable() const override { return input_.regular(); }
    ADPCM_WavIO io() override { return input_.io(); }

    void raisePending() override {
        if (const int e = input_.takeError()) raiseErrno(e);
    }

    void close() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    // A pipe or device can keep a read waiting: a signal (Ctrl+C) interrupts
    // the wait, and its handler decides whether to go on. Between reads the
    // check runs the handlers now and then.
    static bool stopCheck(void *user, bool interrupted) {
        auto *self = static_cast<PathInput *>(user);
        return self->interrupts_ != nullptr && self->interrupts_->poll(interrupted);
    }

    [[noreturn]] void raiseErrno(int e) {
        errno = e;
        PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, name_.ptr());
        throw py::error_already_set();
    }

    py::object name_;
    int fd_ = -1;
    adpcmdec_hosting::FdWavInput input_;
};

// What a file object's method returned as a count or offset: a
// non-negative integer (or an object with __index__), else TypeError or
// ValueError naming the method.
uint64_t countResult(py::handle got, const char *method) {
    if (!PyIndex_Check(got.ptr()) || PyBool_Check(got.ptr()))
        throw py::type_error(std::string("the file object's ") + method + " returned " + Py_TYPE(got.ptr())->tp_name +
                             ", not an integer");
    const py::object value = py::reinterpret_steal<py::object>(PyNumber_Index(got.ptr()));
    if (!value) throw py::error_already_set();
    const int negative = PyObject_RichCompareBool(value.ptr(), py::int_(0).ptr(), Py_LT);
    if (negative < 0) throw py::error_already_set();
    const unsigned long long v = negative ? 0 : PyLong_AsUnsignedLongLong(value.ptr());
    if (negative || (v == static_cast<unsigned long long>(-1) && PyErr_Occurred())) {
        PyErr_Clear();
        throw py::value_error(std::string("the file object's ") + method + " returned " +
                              py::repr(value).cast<std::string>() + ", not a count or offset");
    }
    return v;
}

// A Python binary file object. Offsets the reader asks for count from the
// object's position when the reader was opened. The callbacks take the GIL;
// an exception they meet is kept and raised when the library call returns.
class FileObjectInput final : public WavInput {
public:
    explicit FileObjectInput(py::handle file) : file_(py::reinterpret_borrow<py::object>(file)) {
        read_ = file_.attr("read");
        // readinto1 (buffered files, BytesIO) makes at most one read of the
        // raw stream. readinto loops over several, and when a signal handler
        // raises in a later one (Ctrl+C while a pipe blocks) the bytes the
        // earlier ones copied into our buffer are lost with the exception.
        if (py::hasattr(file_, "readinto1")) {
            readinto_ = file_.attr("readinto1");
            readintoName_ = "readinto1()";
        } else if (py::hasattr(file_, "readinto")) {
            readinto_ = file_.attr("readinto");
        }
        bool seekable = false;
        if (py::hasattr(file_, "seekable") && py::hasattr(file_, "seek") && py::hasattr(file_, "tell")) {
            const int says = PyObject_IsTrue(file_.attr("seekable")().ptr());
            if (says < 0) throw py::error_already_set();
            seekable = says != 0;
        }
        if (seekable) {
            seek_ = file_.attr("seek");
            const py::object tell = file_.attr("tell");
            base_ = countResult(tell(), "tell()");
            // seek() returns the new offset; some file-likes return None.
            py::object end = seek_(0, 2);
            if (end.is_none()) end = tell();
            const uint64_t endOffset = countResult(end, "seek()");
            seek_(py::int_(base_), 0);
            size_ = endOffset > base_ ? endOffset - base_ : 0;
        }
    }

    bool sizeKnown() const override { return size_ != UINT64_MAX; }
    bool seekable() const override { return static_cast<bool>(seek_); }

    ADPCM_WavIO io() override {
        ADPCM_WavIO io{};
        io.user = this;
        io.read = [](void *user, void *buf, size_t n) -> size_t {
            auto *self = static_cast<FileObjectInput *>(user);
            py::gil_scoped_acquire locked;
            try {
                return self->readInto(buf, n);
            } catch (py::error_already_set &e) {
                self->keep(e);
            } catch (py::builtin_exception &e) {
                self->keepBuiltin(e);
            } catch (std::exception &e) {
                self->keepText(e.what());
            }
            return kReadError;
        };
        if (seek_) {
            io.seek = [](void *user, uint64_t offset) -> int {
                auto *self = static_cast<FileObjectInput *>(user);
                py::gil_scoped_acquire locked;
                try {
                    self->seek_(py::int_(self->base_ + offset), 0);
                    return 0;
                } catch (py::error_already_set &e) {
                    self->keep(e);
                } catch (std::exception &e) {
                    self->keepText(e.what());
                }
                return -1;
            };
            io.size = [](void *user) -> uint64_t { return static_cast<FileObjectInput *>(user)->size_; };
        }
        return io;
    }

    void raisePending() override {
        if (pending_) {
            py::error_already_set e = std::move(*pending_);
            pending_.reset();
            throw e;
        }
    }

    void close() override {
        // The caller's file object stays open; only our references go.
        read_ = py::object();
        readinto_ = py::object();
        seek_ = py::object();
        file_ = py::object();
    }

private:
    size_t readInto(void *buf, size_t n) {
        if (!file_) throw std::runtime_error("the reader is closed");
        if (n > static_cast<size_t>(PY_SSIZE_T_MAX)) n = static_cast<size_t>(PY_SSIZE_T_MAX);
        // Python code in the file object would run the signal handlers
        // itself; a file object written in C (io.BytesIO) does not.
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
        if (readinto_) {
            py::object view = py::reinterpret_steal<py::object>(
                PyMemoryView_FromMemory(static_cast<char *>(buf), static_cast<Py_ssize_t>(n), PyBUF_WRITE));
            if (!view) throw py::error_already_set();
            py::object got = readinto_(view);
            // The object must not keep a way into our buffer.
            view.attr("release")();
            if (got.is_none()) throw py::value_error("the file object is non-blocking and has no data ready");
            const uint64_t count = countResult(got, readintoName_);
            if (count > n)
                throw py::value_error(std::string("the file object's ") + readintoName_ + " returned " +
                                      std::to_string(count) + ", more bytes than asked for (" + std::to_string(n) +
                                      ")");
            return static_cast<size_t>(count);
        }
        py::object got = read_(py::int_(n));
        if (got.is_none()) throw py::value_error("the file object is non-blocking and has no data ready");
        if (PyUnicode_Check(got.ptr())) throw py::type_error("the file object must be opened in binary mode");
        if (!PyObject_CheckBuffer(got.ptr()))
            throw py::type_error(std::string("the file object's read() returned ") + Py_TYPE(got.ptr())->tp_name +
                                 ", not a bytes-like object");
        BufferView data(got);
        if (data.size() > n) throw py::value_error("the file object's read() returned more bytes than asked for");
        std::memcpy(buf, data.data(), data.size());
        return data.size();
    }

    void keep(py::error_already_set &e) {
        if (!pending_) pending_ = std::make_unique<py::error_already_set>(std::move(e));
    }
    void keepBuiltin(const py::builtin_exception &e) {
        e.set_error();
        py::error_already_set set;
        keep(set);
    }
    void keepText(const char *what) {
        PyErr_SetString(PyExc_RuntimeError, what);
        py::error_already_set e;
        keep(e);
    }

    py::object file_, read_, readinto_, seek_;
    const char *readintoName_ = "readinto()";
    uint64_t base_ = 0;
    uint64_t size_ = UINT64_MAX;
    std::unique_ptr<py::error_already_set> pending_;
};

}  // namespace

std::unique_ptr<WavInput> makeWavInput(py::handle src) {
    if (PyUnicode_Check(src.ptr()) || py::hasattr(src, "__fspath__")) return std::make_unique<PathInput>(src);
    if (PyObject_CheckBuffer(src.ptr())) return std::make_unique<MemoryInput>(src);
    if (py::hasattr(src, "read")) return std::make_unique<FileObjectInput>(src);
    throw py::type_error("src must be a path (str or os.PathLike), a bytes-like object or a binary file object, not " +
                         std::string(Py_TYPE(src.ptr())->tp_name));
}

}  // namespace adpcmdec_py
