#include "index/Schema.h"

namespace orvane {

const std::vector<std::string>& schemaSteps() {
  static const std::vector<std::string> steps = {
      // 1: counters that only ever rise, kept across restarts.
      R"sql(
        CREATE TABLE meta (
          key TEXT PRIMARY KEY,
          value TEXT NOT NULL
        );
        INSERT INTO meta (key, value) VALUES ('db_revision', '0'), ('change_seq', '0'),
          ('changed_domains', '[]'), ('last_change_at', '');
      )sql",
      // 2: the photo index. Roots are the folders the user asked to index; files holds one
      // row per media file with the fields the gallery shows; stacks groups a shot's files
      // (RAW+JPEG twins, a still and its live video) behind one display file.
      R"sql(
        CREATE TABLE roots (
          root_path TEXT PRIMARY KEY,
          mode TEXT NOT NULL DEFAULT 'custom',
          label TEXT NOT NULL DEFAULT '',
          availability TEXT NOT NULL DEFAULT 'online' CHECK (availability IN ('online', 'offline')),
          added_at REAL NOT NULL,
          updated_at REAL NOT NULL,
          last_scan_at REAL
        );
        CREATE TABLE files (
          id INTEGER PRIMARY KEY,
          path TEXT UNIQUE NOT NULL,
          name TEXT NOT NULL,
          ext TEXT NOT NULL,
          dir TEXT NOT NULL,
          group_key TEXT NOT NULL,
          size INTEGER NOT NULL,
          mtime REAL NOT NULL,
          width INTEGER,
          height INTEGER,
          capture_time TEXT,
          capture_month TEXT,
          capture_year TEXT,
          camera_model TEXT,
          lens_model TEXT,
          is_raw INTEGER NOT NULL DEFAULT 0,
          is_panoramic INTEGER NOT NULL DEFAULT 0,
          latitude REAL,
          longitude REAL,
          media_type TEXT NOT NULL DEFAULT 'photo' CHECK (media_type IN ('photo', 'video')),
          duration_sec REAL,
          content_identifier TEXT,
          live_photo_pair_path TEXT,
          semantic_category TEXT NOT NULL DEFAULT '未分类',
          ai_analyzed_at REAL,
          source TEXT NOT NULL DEFAULT '其他',
          volume TEXT,
          source_root TEXT,
          stack_id TEXT NOT NULL,
          online INTEGER NOT NULL DEFAULT 1,
          indexed_at REAL NOT NULL
        );
        CREATE INDEX files_stack ON files (stack_id);
        CREATE INDEX files_dir ON files (dir);
        CREATE INDEX files_group ON files (group_key);
        CREATE INDEX files_source_root ON files (source_root);
        CREATE TABLE stacks (
          stack_id TEXT PRIMARY KEY,
          group_key TEXT NOT NULL,
          display_path TEXT NOT NULL,
          raw_path TEXT,
          live_video_path TEXT,
          sort_time TEXT NOT NULL,
          online INTEGER NOT NULL DEFAULT 1
        );
        CREATE INDEX stacks_group ON stacks (group_key);
        CREATE INDEX stacks_order ON stacks (online, sort_time DESC, display_path);
      )sql",
      // 3: the operation log. One row per library-changing operation (a Trash move is one
      // batch), one entry per file with what an undo needs.
      R"sql(
        CREATE TABLE operations (
          op_id TEXT PRIMARY KEY,
          kind TEXT NOT NULL,
          status TEXT NOT NULL,
          created_at TEXT NOT NULL,
          finished_at TEXT NOT NULL
        );
        CREATE INDEX operations_kind ON operations (kind, created_at);
        CREATE TABLE operation_entries (
          op_id TEXT NOT NULL REFERENCES operations (op_id) ON DELETE CASCADE,
          seq INTEGER NOT NULL,
          file_path TEXT NOT NULL,
          index_path TEXT NOT NULL DEFAULT '',
          trash_path TEXT NOT NULL DEFAULT '',
          info_path TEXT NOT NULL DEFAULT '',
          status TEXT NOT NULL,
          error TEXT NOT NULL DEFAULT '',
          PRIMARY KEY (op_id, seq)
        );
      )sql",
      // 4: gallery pages and search read the display files alone. A display file carries its
      // stack's sort time and RAW flag (kept by triggers as the stacks are rebuilt) and a
      // lower-case search text, so paging, counting and searching need no join; each filter
      // has an index in page order.
      R"sql(
        ALTER TABLE files ADD COLUMN display_sort TEXT;
        ALTER TABLE files ADD COLUMN stack_has_raw INTEGER NOT NULL DEFAULT 0;
        ALTER TABLE files ADD COLUMN search_text TEXT GENERATED ALWAYS AS (lower(
          name || char(10) || dir || char(10) || coalesce(camera_model, '') || char(10) ||
          coalesce(lens_model, '') || char(10) || semantic_category || char(10) || coalesce(capture_time, '') ||
          char(10) || coalesce(replace(substr(capture_time, 1, 10), ':', '-'), '') || char(10) ||
          coalesce(capture_month, ''))) VIRTUAL;
        UPDATE files SET display_sort = s.sort_time, stack_has_raw = (s.raw_path IS NOT NULL)
          FROM stacks s WHERE s.display_path = files.path;
        CREATE TRIGGER stacks_display_added AFTER INSERT ON stacks BEGIN
          UPDATE files SET display_sort = NEW.sort_time, stack_has_raw = (NEW.raw_path IS NOT NULL)
            WHERE path = NEW.display_path;
        END;
        CREATE TRIGGER stacks_display_removed AFTER DELETE ON stacks BEGIN
          UPDATE files SET display_sort = NULL, stack_has_raw = 0 WHERE path = OLD.display_path;
        END;
        CREATE TRIGGER stacks_display_changed AFTER UPDATE OF display_path, sort_time, raw_path ON stacks BEGIN
          UPDATE files SET display_sort = NULL, stack_has_raw = 0 WHERE path = OLD.display_path;
          UPDATE files SET display_sort = NEW.sort_time, stack_has_raw = (NEW.raw_path IS NOT NULL)
            WHERE path = NEW.display_path;
        END;
        CREATE INDEX files_page ON files (online, display_sort DESC, path, search_text)
          WHERE display_sort IS NOT NULL;
        CREATE INDEX files_page_category ON files (semantic_category, online, display_sort DESC, path)
          WHERE display_sort IS NOT NULL;
        CREATE INDEX files_page_camera ON files (camera_model, online, display_sort DESC, path)
          WHERE display_sort IS NOT NULL;
        CREATE INDEX files_page_source ON files (source, online, display_sort DESC, path)
          WHERE display_sort IS NOT NULL;
        CREATE INDEX files_page_year ON files (capture_year, online, display_sort DESC, path)
          WHERE display_sort IS NOT NULL;
        CREATE INDEX files_page_month ON files (capture_month, online, display_sort DESC, path)
          WHERE display_sort IS NOT NULL;
      )sql",
      // 5: pages, counts, facets and search read indexes only, never the wide rows. Every page
      // index carries what the switches test; search has its own index with the search text,
      // so plain pages and deep offsets scan small entries; a facts index holds every filter
      // column for counts and facets.
      R"sql(
        DROP INDEX files_page;
        DROP INDEX files_page_category;
        DROP INDEX files_page_camera;
        DROP INDEX files_page_source;
        DROP INDEX files_page_year;
        DROP INDEX files_page_month;
        CREATE INDEX files_page ON files (online, display_sort DESC, path, stack_has_raw, semantic_category, source)
          WHERE display_sort IS NOT NULL;
        CREATE INDEX files_search ON files (online, display_sort DESC, path, stack_has_raw, semantic_category, source,
          search_text) WHERE display_sort IS NOT NULL;
        CREATE INDEX files_page_category ON files (semantic_category, online, display_sort DESC, path, stack_has_raw,
          source) WHERE display_sort IS NOT NULL;
        CREATE INDEX files_page_camera ON files (camera_model, online, display_sort DESC, path, stack_has_raw,
          semantic_category, source) WHERE display_sort IS NOT NULL;
        CREATE INDEX files_page_source ON files (source, online, display_sort DESC, path, stack_has_raw,
          semantic_category) WHERE display_sort IS NOT NULL;
        CREATE INDEX files_page_year ON files (capture_year, online, display_sort DESC, path, stack_has_raw,
          semantic_category, source) WHERE display_sort IS NOT NULL;
        CREATE INDEX files_page_month ON files (capture_month, online, display_sort DESC, path, stack_has_raw,
          semantic_category, source) WHERE display_sort IS NOT NULL;
        CREATE INDEX files_facts ON files (online, semantic_category, source, camera_model, capture_year, capture_month,
          stack_has_raw, volume, media_type, ai_analyzed_at) WHERE display_sort IS NOT NULL;
        CREATE INDEX files_size ON files (online, size);
      )sql",
      // 6: a request with several filters walks the index of its narrowest one (month, then
      // year), which then also holds the camera, so every combination stays within one index.
      R"sql(
        DROP INDEX files_page_year;
        DROP INDEX files_page_month;
        CREATE INDEX files_page_year ON files (capture_year, online, display_sort DESC, path, stack_has_raw,
          semantic_category, source, camera_model) WHERE display_sort IS NOT NULL;
        CREATE INDEX files_page_month ON files (capture_month, online, display_sort DESC, path, stack_has_raw,
          semantic_category, source, camera_model, capture_year) WHERE display_sort IS NOT NULL;
      )sql",
      // 7: the map. A position read (beyond the scan's EXIF) and an AI reading belong to one
      // version of a file, its size and mtime; a file that changes is read again, one that goes
      // takes its readings along. Located display photos have an index in the map's order.
      R"sql(
        CREATE TABLE map_gps_reads (
          path TEXT PRIMARY KEY,
          size INTEGER NOT NULL,
          mtime REAL NOT NULL,
          read_at REAL NOT NULL,
          source TEXT
        );
        CREATE TABLE map_ai_reads (
          path TEXT PRIMARY KEY,
          size INTEGER NOT NULL,
          mtime REAL NOT NULL,
          read_at REAL NOT NULL,
          sharpness REAL
        );
        CREATE TRIGGER files_map_reads_removed AFTER DELETE ON files BEGIN
          DELETE FROM map_gps_reads WHERE path = OLD.path;
          DELETE FROM map_ai_reads WHERE path = OLD.path;
        END;
        CREATE INDEX files_map ON files (display_sort DESC, path)
          WHERE display_sort IS NOT NULL AND media_type = 'photo' AND latitude IS NOT NULL;
      )sql",
      // 8: cull sessions. A session reads one shooting day of a folder into groups of photos
      // (a photo is a main file with its RAW twin); decisions, analysis results and the last
      // hand-off are kept per session. Deleting a session takes its rows, never a file.
      R"sql(
        CREATE TABLE cull_sessions (
          id TEXT PRIMARY KEY,
          name TEXT NOT NULL,
          folder_path TEXT NOT NULL,
          date TEXT NOT NULL,
          status TEXT NOT NULL,
          created_at TEXT NOT NULL,
          updated_at TEXT NOT NULL,
          truncated INTEGER NOT NULL DEFAULT 0,
          handoff TEXT,
          handoff_at TEXT
        );
        CREATE TABLE cull_groups (
          session_id TEXT NOT NULL REFERENCES cull_sessions (id) ON DELETE CASCADE,
          group_id TEXT NOT NULL,
          position INTEGER NOT NULL,
          best_path TEXT NOT NULL,
          best_reason TEXT NOT NULL,
          analysis TEXT,
          PRIMARY KEY (session_id, group_id)
        );
        CREATE TABLE cull_photos (
          session_id TEXT NOT NULL,
          path TEXT NOT NULL,
          group_id TEXT NOT NULL,
          position INTEGER NOT NULL,
          raw_path TEXT NOT NULL DEFAULT '',
          is_raw INTEGER NOT NULL DEFAULT 0,
          width INTEGER NOT NULL DEFAULT 0,
          height INTEGER NOT NULL DEFAULT 0,
          file_size INTEGER NOT NULL DEFAULT 0,
          raw_size INTEGER NOT NULL DEFAULT 0,
          camera TEXT NOT NULL DEFAULT '',
          lens TEXT NOT NULL DEFAULT '',
          capture_time TEXT NOT NULL DEFAULT '',
          sort_time TEXT NOT NULL,
          analysis_score REAL,
          analysis_reasons TEXT,
          analysis_metrics TEXT,
          is_best_candidate INTEGER,
          PRIMARY KEY (session_id, path),
          FOREIGN KEY (session_id, group_id) REFERENCES cull_groups (session_id, group_id) ON DELETE CASCADE
        );
        CREATE INDEX cull_photos_group ON cull_photos (session_id, group_id, position);
        CREATE INDEX cull_photos_path ON cull_photos (path);
        CREATE INDEX cull_photos_raw ON cull_photos (raw_path) WHERE raw_path <> '';
        CREATE TABLE cull_decisions (
          session_id TEXT NOT NULL,
          path TEXT NOT NULL,
          flag TEXT NOT NULL CHECK (flag IN ('pick', 'reject', 'none')),
          rating INTEGER NOT NULL CHECK (rating BETWEEN 0 AND 5),
          color TEXT NOT NULL CHECK (color IN ('', 'red', 'yellow', 'green', 'blue', 'purple')),
          updated_at TEXT NOT NULL,
          PRIMARY KEY (session_id, path),
          FOREIGN KEY (session_id, path) REFERENCES cull_photos (session_id, path) ON DELETE CASCADE
        );
      )sql",
      // 9: content hashes of files that share their size with another, for the duplicate search.
      // A row holds while the file's size, modification and change time (nanoseconds) match;
      // it leaves with its file. The search reads its candidates from an index of their own.
      R"sql(
        CREATE TABLE content_hashes (
          path TEXT PRIMARY KEY,
          size INTEGER NOT NULL,
          mtime_ns INTEGER NOT NULL,
          ctime_ns INTEGER NOT NULL,
          head_hash TEXT NOT NULL,
          full_hash TEXT
        );
        CREATE TRIGGER files_content_hash_gone AFTER DELETE ON files BEGIN
          DELETE FROM content_hashes WHERE path = OLD.path;
        END;
        CREATE INDEX files_duplicates ON files (online, size, path, volume, mtime, semantic_category, source, stack_id);
      )sql",
      // 10: what burst detection measured of a photo (capture time to the millisecond, sharpness,
      // exposure, a tiny grey signature), kept while the file's size and mtime stay the same,
      // so a new index revision only measures the photos that are new.
      R"sql(
        CREATE TABLE burst_measures (
          path TEXT PRIMARY KEY,
          size INTEGER NOT NULL,
          mtime REAL NOT NULL,
          subsec_ms INTEGER,
          sharpness REAL NOT NULL,
          brightness REAL NOT NULL,
          highlights REAL NOT NULL,
          shadows REAL NOT NULL,
          signature BLOB NOT NULL
        );
      )sql",
      // 11: the domains each revision changed, so a caller behind by several revisions hears of
      // every domain changed since its own (the newest thousand are kept). The capture time
      // and pixel size readings improved: every file is read again by the next scan.
      R"sql(
        CREATE TABLE revision_domains (
          db_revision INTEGER PRIMARY KEY,
          domains TEXT NOT NULL
        );
        UPDATE files SET mtime = -1;
      )sql",
      // 12: what the history shows of a file and what a safe undo checks: how the change was
      // written, where the file came from, the tags it changed, and its stamp right after.
      R"sql(
        ALTER TABLE operation_entries ADD COLUMN write_mode TEXT NOT NULL DEFAULT 'trash';
        ALTER TABLE operation_entries ADD COLUMN source_path TEXT NOT NULL DEFAULT '';
        ALTER TABLE operation_entries ADD COLUMN changed_tags TEXT NOT NULL DEFAULT '';
        ALTER TABLE operation_entries ADD COLUMN size INTEGER NOT NULL DEFAULT -1;
        ALTER TABLE operation_entries ADD COLUMN mtime_ns INTEGER NOT NULL DEFAULT 0;
        ALTER TABLE operation_entries ADD COLUMN ctime_ns INTEGER NOT NULL DEFAULT 0;
        CREATE INDEX operations_created ON operations (created_at);
      )sql",
      // 13: what an undo puts back besides the file itself (a capture-time edit's old tag
      // values, file time and index time).
      R"sql(
        ALTER TABLE operation_entries ADD COLUMN before_values TEXT NOT NULL DEFAULT '';
      )sql",
      // 14: the capture time's fraction of a second, which orders the frames of a burst; every
      // file is read again by the next scan to fill it in.
      R"sql(
        ALTER TABLE files ADD COLUMN capture_subsec_ms INTEGER;
        UPDATE files SET mtime = -1;
      )sql",
      // 15: a still's size is now its upright size, and a capture time is also found in an EXIF
      // directory exiv2 gives up on: the next scan reads again the stills that may be turned
      // (stored wider than tall) or had no capture time.
      R"sql(
        UPDATE files SET mtime = -1
          WHERE media_type = 'photo' AND (capture_time IS NULL OR width IS NULL OR width > height);
      )sql",
      // 16: the gallery filters, counts and searches a catalogue it reads from the table once per
      // revision, and the duplicate search finds its candidates by size: the wide covering
      // indexes go, which a first scan of a large root spent most of its writing time building,
      // and so do two that no query reads.
      R"sql(
        DROP INDEX IF EXISTS files_page;
        DROP INDEX IF EXISTS files_search;
        DROP INDEX IF EXISTS files_page_category;
        DROP INDEX IF EXISTS files_page_camera;
        DROP INDEX IF EXISTS files_page_source;
        DROP INDEX IF EXISTS files_page_year;
        DROP INDEX IF EXISTS files_page_month;
        DROP INDEX IF EXISTS files_facts;
        DROP INDEX IF EXISTS files_duplicates;
        DROP INDEX IF EXISTS files_source_root;
        DROP INDEX IF EXISTS stacks_order;
      )sql",
      // 17: a still's EXIF orientation, which turns the size its file stores into the upright
      // size the index shows; the system photo library keys a photo by the stored one. The
      // next scan reads again the stills shown taller than wide, which is how a camera's
      // landscape frame turned by its tag reads.
      R"sql(
        ALTER TABLE files ADD COLUMN orientation INTEGER;
        UPDATE files SET mtime = -1 WHERE media_type = 'photo' AND width IS NOT NULL AND width < height;
      )sql",
      // 18: what a content check found changed against the digest on record keeps that digest
      // as the reference until the file holds those bytes again or a scan of it accepts the
      // change; and the folders the user writes deliberate backups to (a card ingest's backup
      // destination), whose copies a cleanup never offers.
      R"sql(
        CREATE TABLE IF NOT EXISTS content_mismatches (
          path TEXT PRIMARY KEY,
          expected_hash TEXT NOT NULL,
          found_at REAL NOT NULL
        );
        CREATE TRIGGER IF NOT EXISTS files_content_mismatch_gone AFTER DELETE ON files BEGIN
          DELETE FROM content_mismatches WHERE path = OLD.path;
        END;
        CREATE TABLE IF NOT EXISTS backup_places (
          path TEXT PRIMARY KEY,
          kind TEXT NOT NULL,
          added_at REAL NOT NULL
        );
      )sql",
      // 19: a scan compares each folder it lists with the name, size, mtime and online of the
      // files the index holds there, read from the folder's index alone: a re-scan of 110,000
      // unchanged files looked up every one of their rows in the table.
      R"sql(
        DROP INDEX IF EXISTS files_dir;
        CREATE INDEX files_dir ON files (dir, name, size, mtime, online);
      )sql",
      // 20: a file brought back from the Trash finds the entries of the operations that
      // changed it before, so their undo still knows it.
      R"sql(
        CREATE INDEX IF NOT EXISTS operation_entries_file ON operation_entries (file_path);
      )sql",
  };
  return steps;
}

}  // namespace orvane
