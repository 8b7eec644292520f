/*
 * Turns a tray icon's square of alpha values into a PNG with gdk-pixbuf and writes it into a
 * per-user private folder. write_tray_icon checks the id, encodes the image, opens the folder as a
 * descriptor, and writes a temporary file that it renames into place relative to that descriptor.
 * The folder that was checked is therefore the one written into. A failing step sets an error text
 * and leaves no temporary file behind.
 */
#include "platform/linux/tray_icon_file.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvo::platform {
namespace {

std::string tray_errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

// An open descriptor of `folder`, made when missing; -1 with `error` set when it is a link, not a
// folder, someone else's, or open to others.
int open_private_tray_folder(const std::string& folder, std::string& error) {
    // EEXIST lets an existing path through; whether it is a real, private folder is checked only
    // after it is opened.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = tray_errno_text("cannot make the icon folder");
        return -1;
    }
    // O_NOFOLLOW makes the open fail on a symbolic link, and O_DIRECTORY makes it fail on anything
    // that is not a folder.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = tray_errno_text("cannot open the icon folder");
        return -1;
    }
    struct stat st {};
    // Any permission bit for group or others rejects the folder: 0700 passes, 0750 fails.
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        ::close(fd);
        error = "the icon folder is not private to this user";
        return -1;
    }
    return fd;
}

// PNG bytes of the icon: black pixels carrying the given alpha.
std::optional<std::string> tray_icon_png(const TrayIcon& icon, std::string& error) {
    const int size = icon.size;
    // The alpha must hold exactly size*size values, row by row. For example, a size of 32 needs
    // 1024 values. The 1024 cap bounds the image.
    if (size <= 0 || size > 1024 || icon.alpha.size() != static_cast<std::size_t>(size) * size) {
        error = "the icon has no square of alpha values";
        return std::nullopt;
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size);
    if (!pixbuf) {
        error = "cannot make the icon image";
        return std::nullopt;
    }
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    // Rows may be padded, so each pixel is found through the rowstride rather than size*4; each
    // pixel has four bytes because the pixbuf has an alpha channel.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            guchar* p = pixels + y * stride + x * 4;
            p[0] = p[1] = p[2] = 0;
            p[3] = icon.alpha[static_cast<std::size_t>(y) * size + x];
        }
    gchar* buffer = nullptr;
    gsize length = 0;
    GError* failure = nullptr;
    const bool saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &length, "png", &failure, nullptr);
    g_object_unref(pixbuf);
    if (!saved) {
        error = std::string("cannot encode the icon: ") + (failure ? failure->message : "unknown error");
        if (failure) g_error_free(failure);
        return std::nullopt;
    }
    std::string png(buffer, length);
    g_free(buffer);
    return png;
}

bool write_all_tray_bytes(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A write interrupted before writing anything is retried. A zero-length or failing write
        // ends the loop as a failure, so the loop cannot spin.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::optional<std::string> tray_icon_name(const std::string& icon_id) {
    // A leading dot is refused, so the name is never hidden and can never be "." or "..".
    if (icon_id.empty() || icon_id.size() > 64 || icon_id[0] == '.') return std::nullopt;
    for (const char c : icon_id) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_' || c == '.';
        if (!plain) return std::nullopt;
    }
    // For example, the id "kelvo" gives "kelvo-tray".
    return icon_id + "-tray";
}

std::optional<std::string> write_tray_icon(const std::string& folder, const TrayIcon& icon, std::string& error) {
    const auto icon_name = tray_icon_name(icon.id);
    if (!icon_name) {
        error = "the icon id cannot name a file";
        return std::nullopt;
    }
    const auto png = tray_icon_png(icon, error);
    if (!png) return std::nullopt;
    const std::string file_name = *icon_name + ".png";
    const int dir = open_private_tray_folder(folder, error);
    if (dir < 0) return std::nullopt;
    // Written beside its place and renamed over it, so a reader never sees half an image.
    const std::string temporary = "." + file_name + "." + std::to_string(::getpid());
    const int fd = ::openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = tray_errno_text("cannot write the icon");
        ::close(dir);
        return std::nullopt;
    }
    const bool written = write_all_tray_bytes(fd, *png);
    const bool closed = ::close(fd) == 0;
    // A failed close counts as a failed write. The rename happens only after both the write and
    // the close succeed, so the icon's name only ever points at a complete image.
    if (!written || !closed || ::renameat(dir, temporary.c_str(), dir, file_name.c_str()) != 0) {
        error = tray_errno_text("cannot write the icon");
        ::unlinkat(dir, temporary.c_str(), 0);
        ::close(dir);
        return std::nullopt;
    }
    ::close(dir);
    return folder + "/" + file_name;
}

}  // namespace kelvo::platform
