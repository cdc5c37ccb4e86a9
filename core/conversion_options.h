// What the user chose for a whole batch, the same for every entry.
#ifndef TESSIVAL_CORE_CONVERSION_OPTIONS_H_
#define TESSIVAL_CORE_CONVERSION_OPTIONS_H_

struct ConversionOptions {
  // Replace what a careful run refuses to replace: a symbolic link at an
  // output's name (the link itself, never what it leads to), and a file in
  // a cabinet's folder that bears a stored file's name but holds other
  // bytes.
  bool force = false;
};

#endif  // TESSIVAL_CORE_CONVERSION_OPTIONS_H_
