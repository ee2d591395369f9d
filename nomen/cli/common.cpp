#include "common.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>

namespace nomen::cli {

namespace sh = nomen::sheets;

sh::Spelling OutputOptions::spelling() const {
  if (latin) return sh::Spelling::kLatin;
  if (old) return sh::Spelling::kOldPrograms;
  return sh::Spelling::kCyrillic;
}

namespace {

std::map<std::string, Format> formats() {
  return {{"text", Format::kText},
          {"csv", Format::kCsv},
          {"jsonl", Format::kJsonl},
          {"geojson", Format::kGeojson},
          {"wkt", Format::kWkt}};
}

std::map<std::string, sh::Spelling> spellings() {
  return {{"cyrillic", sh::Spelling::kCyrillic},
          {"latin", sh::Spelling::kLatin},
          {"old", sh::Spelling::kOldPrograms}};
}

}  // namespace

void add_output_options(CLI::App& cmd, OutputOptions& out) {
  cmd.add_option("-f,--format", out.format, "output format: text, csv, jsonl, geojson or wkt")
      ->transform(CLI::CheckedTransformer(formats()))
      ->option_text("FORMAT");
  auto* cyr = cmd.add_flag("--cyrillic", out.cyrillic, "names as printed on the maps (the default)");
  auto* lat = cmd.add_flag("--latin", out.latin, "names in Latin letters");
  auto* old = cmd.add_flag("--old", out.old, "names as the old programs print them");
  cyr->excludes(lat)->excludes(old);
  lat->excludes(old);
  cmd.add_option("--densify", out.densify,
                 "degrees between the vertices of a sheet's outline (geojson, wkt)")
      ->check(CLI::PositiveNumber)
      ->option_text("DEGREES (0.25)");
}

void add_point_input(CLI::App& cmd, InputOptions& in) {
  in.kind = RowKind::kPoint;
  auto* point = cmd.add_option("point", in.args, "longitude and latitude")->expected(2)
                    ->option_text("LON LAT");
  auto* file = cmd.add_option("-i,--input", in.file, "read points from a file, - for standard input")
                   ->option_text("FILE");
  point->excludes(file);
  cmd.add_option("--lon-column", in.columns.lon, "the longitude's column: header name or number")
      ->option_text("COLUMN")
      ->needs(file);
  cmd.add_option("--lat-column", in.columns.lat, "the latitude's column: header name or number")
      ->option_text("COLUMN")
      ->needs(file);
}

void add_name_input(CLI::App& cmd, InputOptions& in) {
  in.kind = RowKind::kName;
  auto* name = cmd.add_option("name", in.args, "a sheet name, in any spelling")->option_text("NAME");
  auto* file = cmd.add_option("-i,--input", in.file, "read names from a file, - for standard input")
                   ->option_text("FILE");
  name->excludes(file);
  cmd.add_option("--name-column", in.columns.name, "the name's column: header name or number")
      ->option_text("COLUMN")
      ->needs(file);
  cmd.add_option("--from", in.from,
                 "the spelling that decides a name that reads two ways: cyrillic (the "
                 "default: N-37-V is 1:200,000), latin (N-37-V is 1:500,000) or old "
                 "(N-37-2 is 1:200,000)")
      ->transform(CLI::CheckedTransformer(spellings()))
      ->option_text("SPELLING");
}

sh::Scale parse_scale(std::string_view text) {
  std::string_view s = text;
  if (s.starts_with("1:")) s.remove_prefix(2);
  std::int64_t n = 0;
  int digits = 0;
  std::size_t i = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      if (++digits > 12) break;
      n = n * 10 + (c - '0');
    } else if (c != ' ' && c != ',') {
      break;
    }
  }
  std::string_view rest = s.substr(i);
  if (digits > 0 && digits <= 12) {
    if (rest == "k" || rest == "K") return sh::scale_of(n * 1000);
    if (rest == "m" || rest == "M") return sh::scale_of(n * 1000000);
    if (rest.empty()) return sh::scale_of(n);
  }
  throw sh::Error("«" + shown(text) + "» is not a scale (25000, 1:25000, 1:25 000 or 25k)");
}

CLI::Validator scale_check() {
  return CLI::Validator(
      [](const std::string& v) {
        try {
          parse_scale(v);
          return std::string();
        } catch (const sh::Error& e) {
          return std::string(e.what());
        }
      },
      "SCALE");
}

std::string message_of(const std::exception& e) {
  std::string out;
  assign_shown(out, e.what());
  return out;
}

void fill_shape(Shape& shape, const sh::Sheet& sheet, const OutputOptions& out) {
  shape.name = sh::name(sheet, out.spelling());
  shape.scale = static_cast<std::int32_t>(sheet.scale());
  sh::Bounds b = sh::bounds(sheet);
  shape.west = b.west.degrees();
  shape.south = b.south.degrees();
  shape.east = b.east.degrees();
  shape.north = b.north.degrees();
  shape.ring = sh::outline(sheet, out.densify);
}

void put_sheet(Value& value, Row& row, const sh::Sheet& sheet, const OutputOptions& out, bool list) {
  if (list) {
    value.items.push_back(sh::name(sheet, out.spelling()));
  } else {
    value.text = sh::name(sheet, out.spelling());
  }
  if (out.shapes()) fill_shape(row.add_shape(), sheet, out);
}

namespace {

std::vector<Column> echo_columns(const InputOptions& in) {
  if (in.kind == RowKind::kPoint)
    return {{in.echo[0], in.echo[0], Kind::kText, true}, {in.echo[1], in.echo[1], Kind::kText, true}};
  return {{"input", "input", Kind::kText, true}};
}

void fill_echo(const InputRow& item, RowKind kind, Row& row) {
  if (kind == RowKind::kPoint) {
    assign_shown(row.values[0].text, item.lon);
    assign_shown(row.values[1].text, item.lat);
  } else {
    assign_shown(row.values[0].text, item.name);
  }
}

}  // namespace

void run(const InputOptions& in, const OutputOptions& out, std::vector<Column> results,
         const Answer& answer) {
  std::vector<Column> columns = echo_columns(in);
  const std::size_t echo = columns.size();
  columns.insert(columns.end(), results.begin(), results.end());
  const std::size_t width = columns.size();

  const bool batch = !in.file.empty();
  if (!batch && in.args.empty()) {
    throw CLI::RequiredError(in.kind == RowKind::kPoint ? "a point (LON LAT) or --input"
                                                        : "a name or --input");
  }
  std::ifstream file;
  std::istream* stream = &std::cin;
  if (batch && in.file != "-") {
    file.open(in.file, std::ios::binary);
    if (!file) throw sh::Error("cannot open «" + shown(in.file) + "»");
    stream = &file;
  }

  Row row;
  InputRow item;
  std::string joined;
  auto answer_item = [&](Writer& writer, bool numbered) {
    row.reset(width);
    fill_echo(item, in.kind, row);
    try {
      if (!item.error.empty()) throw sh::Error(item.error);
      answer(item, std::span<Value>(row.values).subspan(echo), row);
    } catch (const nomen::Error& e) {
      row.failed = true;
      writer.flush();
      std::fflush(stdout);
      std::string msg = numbered ? "line " + std::to_string(item.line) + ": " + message_of(e)
                                 : "nomen: " + message_of(e);
      std::fprintf(stderr, "%s\n", msg.c_str());
      if (!numbered) throw Failed{};
    }
    writer.write(row);
    return !row.failed;
  };

  if (!batch) {
    if (in.kind == RowKind::kPoint) {
      item.lon = in.args[0];
      item.lat = in.args[1];
    } else {
      for (const auto& a : in.args) joined += (joined.empty() ? "" : " ") + a;
      item.name = joined;
    }
    Writer writer(out.format, std::move(columns), stdout, true);
    answer_item(writer, false);
    writer.finish();
    return;
  }

  RowReader reader(*stream, in.kind, in.columns);
  Writer writer(out.format, std::move(columns), stdout, false);
  bool all_good = true;
  while (reader.next(item)) {
    all_good = answer_item(writer, true) && all_good;
    // Hand the answers over whenever more input would have to be waited
    // for, so that a batch fed by a slow producer streams.
    if (reader.would_wait()) {
      writer.flush();
      if (std::fflush(stdout) != 0) throw WriteError{errno};
    }
  }
  if (stream->bad()) throw sh::Error("cannot read the input");
  writer.finish();
  if (!all_good) throw Failed{};
}

void run_sheets_of_name(const InputOptions& in, const OutputOptions& out, const std::string& column, bool list,
                        const std::function<std::vector<sh::Sheet>(const sh::Sheet&)>& of) {
  run(in, out, {{column, column, list ? Kind::kTextList : Kind::kText, false}},
      [&](const InputRow& item, std::span<Value> r, Row& row) {
        for (const sh::Sheet& s : of(in.read_name(item.name))) put_sheet(r[0], row, s, out, list);
      });
}

}  // namespace nomen::cli
