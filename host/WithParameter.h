// The parameters a plug-in declares: names, types, help, defaults, roles.
#pragma once

#include <string>
#include <typeinfo>
#include <vector>

namespace kel {

// The role of a parameter; the plug-ins of this library only use IN_PARAM (0).
enum ParameterDirection : int { IN_PARAM = 0, OUT_PARAM = 1, INOUT_PARAM = 2 };

// One declared parameter.
struct ParameterDescription {
  std::string name;
  std::string typeName; // typeid(T).name() of the value type
  std::string help;     // as generateParameterHTMLDocumentation returned it
  std::string defaultValue;
  bool mandatory;
  ParameterDirection direction;
};

// The declared parameters, in declaration order; names are unique (the first wins).
class ParameterDescriptionList {
public:
  // Declares a parameter of type T; a name already declared is silently ignored.
  template <class T>
  void add(const std::string &name, const std::string &help, const std::string &defaultText,
           bool required = false, ParameterDirection direction = IN_PARAM,
           const std::string &valuesHelp = std::string());
  // The HTML help stored for a parameter. The host wraps plain help in a small document and
  // passes help that already is a whole HTML document through unchanged.
  std::string generateParameterHTMLDocumentation(const std::string &name, const std::string &help,
                                                 const std::string &typeName,
                                                 const std::string &defaultValue,
                                                 const std::string &valuesHelp,
                                                 ParameterDirection direction) const;
  const std::vector<ParameterDescription> &parameters() const { return parameters_; }
  // The description named `name`; null when none.
  const ParameterDescription *find(const std::string &name) const;
  std::size_t size() const { return parameters_.size(); }

private:
  void addDescription(const std::string &name, const std::string &typeName, const std::string &help,
                      const std::string &defaultText, bool required, ParameterDirection direction,
                      const std::string &valuesHelp);
  std::vector<ParameterDescription> parameters_;
};

template <class T>
void ParameterDescriptionList::add(const std::string &name, const std::string &help,
                                   const std::string &defaultText, bool required,
                                   ParameterDirection direction, const std::string &valuesHelp) {
  addDescription(name, typeid(T).name(), help, defaultText, required, direction, valuesHelp);
}

// Base that holds a plug-in's parameter list.
class WithParameter {
public:
  const ParameterDescriptionList &getParameters() const { return parameters; }

protected:
  // Declares a parameter; see ParameterDescriptionList::add.
  template <class T>
  void addInParameter(const std::string &name, const std::string &help,
                      const std::string &defaultText, bool required = false) {
    parameters.add<T>(name, help, defaultText, required, IN_PARAM);
  }
  ParameterDescriptionList parameters;
};

} // namespace kel
